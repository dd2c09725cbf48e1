#include "GlimmerdriftApp.h"

#include "CaptureCache.h"
#include "DeviceSession.h"
#include "Diagnostics.h"
#include "Folders.h"
#include "LogStream.h"
#include "RegistrySettings.h"
#include "ResourceHandler.h"
#include "StartupStages.h"
#include "VersionNote.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

CGlimmerdriftApp theApp;

namespace {
constexpr char kProductName[] = "Glimmerdrift";
} // namespace

CGlimmerdriftApp::CGlimmerdriftApp()
    : m_pResourceHandler(std::make_unique<CResourceHandler>(m_strDefaultPrefix))
{
    SetHtmlHelpFunction(nullptr);
}

// The language library goes first, then the device session. The log is closed by now, so
// whatever the device session logs while it cleans up is lost.
CGlimmerdriftApp::~CGlimmerdriftApp()
{
    m_pResourceHandler.reset();
    SetDeviceSession(nullptr);
}

void CGlimmerdriftApp::SetDeviceSession(std::unique_ptr<IDeviceSession> pSession)
{
    if (m_pConnector)
        m_pConnector->Shutdown();
    m_pConnector = std::move(pSession);
}

void CGlimmerdriftApp::SettleNames()
{
    m_strDefaultPrefix = GetDefaultPrefix();
    m_strProductName = kProductName;
    // Relative names (language libraries, help files) resolve against the program folder.
    if (const QString dir = GetAppDirectory(); !dir.isEmpty())
        QDir::setCurrent(dir);
}

bool CGlimmerdriftApp::LoadMessageLanguage()
{
    SettleNames();
    return InitUILanguage();
}

bool CGlimmerdriftApp::InitInstance()
{
    SettleNames();
    m_strTempFolder = gd::desktop::PrivateTempFolder();
    m_strTempFolderProblem.clear();
    if (m_strTempFolder.isEmpty()) {
        // No log either, so the reason can only go to standard error.
        m_strTempFolderProblem = gd::desktop::PrivateTempFolderProblem();
        std::fprintf(stderr, "Glimmerdrift: no log is written: %s\n", qPrintable(m_strTempFolderProblem));
    }

    OpenLog();

    if (!InitUILanguage())
        return false;
    ReportSystemInfo();
    if (theSettings.GetInt(SettingId::LogLevel) == 3)
        ListDLLs();
    SettleCaptureCache();

    if (!m_pStages)
        return true;
    if (!m_pStages->CreateDocumentAndWindow(*this))
        return false;
    return m_pStages->CreateDeviceSession(*this);
}

void CGlimmerdriftApp::OpenLog()
{
    // Without the private temporary folder the name alone would land in the working folder.
    m_strLogFilePath = m_strTempFolder.isEmpty() ? QString() : m_strTempFolder + GetLogFileName();
    const auto level = static_cast<std::uint16_t>(theSettings.GetInt(SettingId::LogLevel));
    const std::int32_t limit = theSettings.GetInt(SettingId::MaxLogFileSize);
    theLog.Open(m_strLogFilePath, level, limit);
    // What the platform layer has to say (a hive it cannot read or write) goes into the log.
    gd::desktop::SetDiagnosticSink(
        [](int lineLevel, const QString& text) { LogAt(static_cast<std::uint16_t>(lineLevel)) << text; });

    theLog.SetLineLevel(3);
    theLog << std::string_view("-----------------------------------------------------------------------------");
    theLog.EndBlockLine();
    CLogLine(theLog, 3, true) << m_strProductName << " was started";
}

QString CGlimmerdriftApp::GetLogFileName()
{
    const QString name = theSettings.GetString(SettingId::LogFileName);
    return name.isEmpty() ? QStringLiteral("Tail.log") : name;
}

void CGlimmerdriftApp::SettleCaptureCache()
{
    const QString setting = theSettings.GetString(SettingId::CaptureCache);
    QString problem;
    const QString resolved = CaptureCacheFolder(&problem);
    if (!problem.isEmpty()) {
        // The user's value stays; only the user can shorten it.
        problem[0] = problem[0].toUpper();
        LogAt(1) << problem << "; it is kept as it is, and captures fail until it is shortened";
        return;
    }
    if (!setting.isEmpty()) {
        if (resolved != setting)
            LogAt(2) << "Capture Cache: " << setting << " is taken as " << resolved;
        return;
    }
    QString base = gd::desktop::DocumentsFolder();
    if (base.isEmpty())
        base = QDir::cleanPath(m_strTempFolder);
    else
        QDir().mkpath(base); // a fresh account may not have its documents folder yet
    const QString folder = base.isEmpty() ? QStringLiteral("CaptureCache") : base + "/CaptureCache";
    if (::mkdir(QFile::encodeName(folder).constData(), 0777) == 0) {
        LogAt(3) << "Capture Cache: " << folder;
    } else if (errno != EEXIST) {
        const int error = errno;
        LogAt(1) << "Failed to create Capture Cache: " << folder << " Error: " << error;
        return;
    }
    theSettings.SetString(SettingId::CaptureCache, folder);
}

QString CGlimmerdriftApp::LogHint() const
{
    if (!m_strLogFilePath.isEmpty())
        return QStringLiteral("see ") + m_strLogFilePath;
    return QStringLiteral("no log is written: ") + m_strTempFolderProblem;
}

int CGlimmerdriftApp::ExitInstance()
{
    LogAt(3) << "ExitInstance";
    theLog.Close();
    return 0;
}

QString CGlimmerdriftApp::GetAppDirectory() { return gd::desktop::ProgramFolder(); }

QString CGlimmerdriftApp::PrefixFromProgramPath(const QString& programPath)
{
    QString name = programPath.mid(programPath.lastIndexOf('/') + 1);
    qsizetype cut = name.indexOf(".exe");
    if (cut < 0)
        cut = name.indexOf(".EXE");
    if (cut >= 0)
        name.truncate(cut);
    if (name.isEmpty())
        name = kProductName;
    return name + '_';
}

QString CGlimmerdriftApp::GetDefaultPrefix() { return PrefixFromProgramPath(gd::desktop::ProgramFilePath()); }

QString CGlimmerdriftApp::GetAppVersion()
{
    gd::desktop::FourPartVersion v {65535, 65535, 65535, 65535};
    if (auto note = gd::desktop::ReadVersionNote(QFile::encodeName(gd::desktop::ProgramFilePath()).toStdString()))
        v = note->fileVersion;
    return QString::asprintf("%ld.%ld.%ld.%04ld", long {v[0]}, long {v[1]}, long {v[2]}, long {v[3]});
}

bool CGlimmerdriftApp::IsVistaOrLater() const
{
    // A record read from the Linux host counts as modern whatever the kernel's number.
    return m_bExtendedVersion && (m_osVersion.majorVersion >= 6 || m_bModernHost);
}

bool CGlimmerdriftApp::IsDeviceActive() const { return m_pConnector && m_pConnector->IsDeviceActive(); }
bool CGlimmerdriftApp::IsDeviceConnected() const { return m_pConnector && m_pConnector->IsDeviceConnected(); }
