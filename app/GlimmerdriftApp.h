#pragma once
// The application object: start-up in a fixed order, shut-down, and the queries other parts
// of the program put to it (program folder, version, OS generation, device state).

#include "SystemFacts.h"

#include <QPoint>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class CResourceHandler;
class IDeviceSession;
class IStartupStages;

class CGlimmerdriftApp {
public:
    CGlimmerdriftApp();
    ~CGlimmerdriftApp();
    CGlimmerdriftApp(const CGlimmerdriftApp&) = delete;
    CGlimmerdriftApp& operator=(const CGlimmerdriftApp&) = delete;

    // Brings the program up; false ends it (ExitInstance still runs).
    bool InitInstance();
    int ExitInstance();

    // The GUI's part of the start-up; without it the start-up stops after the capture cache.
    void SetStartupStages(IStartupStages* pStages) { m_pStages = pStages; }
    // Takes the session; one held before is ended (Shutdown) and deleted.
    void SetDeviceSession(std::unique_ptr<IDeviceSession> pSession);

    static QString GetAppDirectory();
    static QString GetDefaultPrefix();
    static QString GetAppVersion();
    // The prefix rule on a given program path: "/x/Tool.EXE" gives "Tool_", "/x/Tool.Exe" "Tool.Exe_".
    static QString PrefixFromProgramPath(const QString& programPath);

    bool IsVistaOrLater() const;
    bool IsDeviceActive() const;
    bool IsDeviceConnected() const;

    // Start-up steps, public for the parts of the program (and tests) that run them alone.
    bool InitUILanguage();
    // For texts shown instead of a start-up (the command line's help and messages): the
    // language library the start-up would load, before any log is open. Like the start-up it
    // makes the program folder the working directory. False when none loads (said on
    // standard error).
    bool LoadMessageLanguage();
    void GetUserLanguage(QString& strLanguage) const;
    bool LoadResourceDllFromMarker(const QString& strLanguage);
    CResourceHandler* GetResourceHandler() const { return m_pResourceHandler.get(); }

    // The framework's help commands.
    enum : std::uint32_t {
        HELP_CONTEXT = 1, // dwData: a context number of the help file
        HELP_CONTENTS = 3, // dwData 1: the index, else the contents
        HELP_CONTEXTPOPUP = 8, // dwData: a string-table id, shown at m_ptHelpPopup
        HELP_FINDER = 11, // the search
    };
    // Help requests of the framework's kinds (HELP_CONTENTS, HELP_CONTEXT, ...), shown by the
    // HTML help viewer with m_strHelpPath.
    void WinHelp(std::uintptr_t dwData, std::uint32_t nCmd);
    // One page of the help file ("connecting.html"), shown by the same viewer.
    void ShowHelpPage(const QString& page);

    // How the core shows a message box before any window exists (the language warning). The
    // GUI installs a real box; without one the text goes to stderr.
    using MessageBoxFunction = std::function<void(const QString& text, const QString& caption)>;
    void SetMessageBoxFunction(MessageBoxFunction show) { m_pfnMessageBox = std::move(show); }
    // The viewer call WinHelp makes; tests put a recorder in its place.
    using HtmlHelpFunction = void* (*)(void* owner, const char16_t* file, std::uint32_t command, std::uintptr_t data);
    void SetHtmlHelpFunction(HtmlHelpFunction call);
    void ReportSystemInfo();
    void ListDLLs();
    static void LogModuleVersion(const QString& path);
    void SettleCaptureCache();

    // Where start-up put the log file (its full path); empty when there is no log, because
    // the private temporary folder cannot be used.
    const QString& GetLogFilePath() const { return m_strLogFilePath; }
    // Where to look for the reason of a failure: "see <log file>", or, without a log, why
    // there is none.
    QString LogHint() const;
    // The log's file name as the settings give it now: LogFileName, or "Tail.log" when that is
    // empty. Start-up opens the log under this name in the private temporary folder, and the
    // settings sheet's Show log looks for it there.
    static QString GetLogFileName();

    gd::desktop::OsVersionInfoEx m_osVersion {};
    bool m_bExtendedVersion = false;
    bool m_bModernHost = false; // m_osVersion describes the Linux host (set with it)
    QString m_strProductName;
    QString m_strLanguage;
    QString m_strDefaultPrefix;
    QString m_strHelpPath;
    QPoint m_ptHelpPopup;

private:
    // The first steps of both: the default prefix, the product name, and the program folder
    // as the working directory.
    void SettleNames();
    void OpenLog();

    std::unique_ptr<IDeviceSession> m_pConnector;
    std::unique_ptr<CResourceHandler> m_pResourceHandler;
    MessageBoxFunction m_pfnMessageBox;
    HtmlHelpFunction m_pfnHtmlHelp;
    IStartupStages* m_pStages = nullptr;
    QString m_strTempFolder;
    QString m_strTempFolderProblem; // why there is no private temporary folder
    QString m_strLogFilePath;
};

extern CGlimmerdriftApp theApp;
