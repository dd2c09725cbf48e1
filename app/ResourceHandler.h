#pragma once
// The language library: one Qt binary resource file (prefix + code + ".rcc") registered at a
// time. While it is registered it answers every request for a string, menu, accelerator
// table, dialog, toolbar, picture or cursor by id (LanguageResources.h, LoadString).

#include <QString>

#include <cstdint>

class CResourceHandler {
public:
    // defaultPrefix is read at each use: the application settles it during start-up.
    explicit CResourceHandler(const QString& defaultPrefix);
    ~CResourceHandler();
    CResourceHandler(const CResourceHandler&) = delete;
    CResourceHandler& operator=(const CResourceHandler&) = delete;

    // 0 when loaded, an errno-style number otherwise.
    int LoadResourceDllForLanguage(const QString& code);
    int LoadResourceDllFromPath(const QString& path);

    // "." as folder means the program folder; any other non-empty folder gets a separator
    // appended even when it already ends with one (the doubled one is harmless).
    QString BuildResourceDllPath(const QString& code) const;
    QString BuildHelpFilePath(const QString& code) const;

    // Unregisters the library and removes its string table.
    void Release();

    bool IsLoaded() const { return m_bLoaded; }
    // Non-zero while loaded; a number of our own that tells one load from the next.
    std::int64_t GetModuleHandle() const { return m_hModule; }
    const QString& GetLoadedPath() const { return m_strLoadedPath; }

    // Where the registered library's resources appear (":/lang/...").
    static constexpr const char* kResourceRoot = "/lang";

private:
    const QString& m_strDefaultPrefix;
    bool m_bLoaded = false;
    std::int64_t m_hModule = 0;
    QString m_strLoadedPath;
    QString m_strRegisteredPath;
};
