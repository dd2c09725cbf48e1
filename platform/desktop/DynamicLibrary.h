#pragma once
// Libraries loaded at run time by their Windows-style names.
//
// "RAPI.DLL" becomes "librapi.so": a name ending in ".dll" (any case) is lower-cased, the
// ending becomes ".so" and "lib" is put in front; other names stay as they are. A bare name is looked up first in the
// program folder, then where the dynamic loader looks; a name with a '/' is used as it stands.

#include <QString>

namespace gd::desktop {

class DynamicLibrary {
public:
    DynamicLibrary() = default;
    ~DynamicLibrary() { Unload(); }
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    static QString MapLibraryName(const QString& windowsName);

    // Returns 0 or an errno-style number (ENOENT when no file was found, ENOEXEC when a file
    // was found but could not be loaded). The loader's own message is kept for the log.
    int Load(const QString& name);
    void Unload();
    bool IsLoaded() const { return m_handle != nullptr; }
    void* Handle() const { return m_handle; }
    void* Symbol(const char* name) const;
    const QString& LastLoaderMessage() const { return m_message; }

private:
    void* m_handle = nullptr;
    QString m_message;
};

} // namespace gd::desktop
