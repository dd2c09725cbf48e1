// Installing the program's packages: the Pocket PC package on a phone edition, by the device's
// own installer behind a wait (InstallThread), and any package through the desktop's
// application manager (ceappmgr, found through the machine hive).

#include "PPCConnector.h"

#include "BinaryResources.h"
#include "Folders.h"
#include "GlimmerdriftApp.h"
#include "LogStream.h"
#include "RegistrySettings.h"
#include "SettingsTable.h"
#include "UIResourceIds.h"

#include <QFile>
#include <QProcess>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr const char16_t* kDevicePackage = u"\\Glimmerdrift.cab";
constexpr const char16_t* kDeviceInstaller = u"\\Windows\\wceload.exe";
constexpr const char16_t* kDeviceInstallCommand = u"\\Glimmerdrift.cab /silent";
constexpr auto kInstallerHeadStart = 2000ms; // before the installed module is first asked
constexpr int kModuleTries = 5;
constexpr auto kModuleRetryDelay = 1000ms;
constexpr auto kAppManagerWait = 120000ms;
constexpr auto kAppManagerPoll = 20ms;
// The wait's window appears as soon as DoModal runs; a wait that never shows one does not
// keep the install from going on (its progress is then posted nowhere).
constexpr auto kWaitWindowBound = 10s;
constexpr auto kProgressStep = 250ms;
constexpr auto kInstalledTextShown = 500ms;

// True once the process has ended: gone, or ended and not yet reaped by its parent.
bool ProcessEnded(qint64 pid)
{
    if (::kill(static_cast<pid_t>(pid), 0) != 0)
        return errno == ESRCH;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close >= 0 && close + 2 < text.size() && text[close + 2] == 'Z';
}

} // namespace

bool CPPCConnector::InstallPackage(int nID, bool bDesktop)
{
    bool bResult = false;
    const CLogScope trace("CPPCConnector::InstallPackage", bResult);
    LogAt(3) << "nID: " << static_cast<std::int32_t>(nID);
    const QString folder = gd::desktop::PrivateTempFolder();
    if (folder.isEmpty()) {
        LogAt(1) << "Failed to get temp path - this can't happen ;-)";
        return bResult;
    }
    const QString package = folder + QStringLiteral("setup.cab");
    if (WriteResourceToFile(nID, package))
        bResult = bDesktop ? InstallThroughDesktop(folder) : InstallOnDevice(package);
    return bResult;
}

bool CPPCConnector::InstallThroughDesktop(const QString& strFolder)
{
    const QString description = strFolder + QStringLiteral("setup.ini");
    if (!WriteResourceToFile(gd::resources::IDR_PACKAGE_DESCRIPTION, description))
        return false;
    const QString manager = theSettings.GetString(SettingId::AppManagerPath);
    LogAt(3) << "Application manager: " << manager;
    if (manager.isEmpty() && theApp.IsVistaOrLater()) {
        // Newer systems come without the manager; the user is told where it went.
        if (m_pUI)
            m_pUI->ShowHint(ids::IDS_NO_APPMANAGER_HINT);
        return true;
    }
    // Started on its own, as the shell would: a manager still running after the wait goes on
    // with its work after this program has stopped waiting, or has ended.
    QProcess process;
    process.setProgram(manager);
    process.setArguments({ description });
    process.setWorkingDirectory(strFolder);
    // Standard output carries this program's results (a headless run's paths): whatever the
    // manager prints goes with our messages instead.
    process.setStandardOutputFile(QStringLiteral("/dev/stderr"));
    qint64 pid = 0;
    if (!process.startDetached(&pid)) {
        // Not examined further: the install goes on as if the manager had ended.
        LogAt(1) << "Failed to start the application manager: " << manager;
        return true;
    }
    const auto deadline = std::chrono::steady_clock::now() + kAppManagerWait;
    while (!ProcessEnded(pid) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(kAppManagerPoll);
    return true;
}

bool CPPCConnector::InstallOnDevice(const QString& strPackage)
{
    if (!UploadFile(strPackage, QString::fromUtf16(kDevicePackage)))
        return false;
    PROCESS_INFORMATION info {};
    if (!m_RapiDll.CeCreateProcess(
            kDeviceInstaller, kDeviceInstallCommand, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &info)) {
        LogAt(1) << "Failed to start installation on the device: "
                 << static_cast<std::uint32_t>(m_RapiDll.CeRapiGetError()) << " "
                 << static_cast<std::uint32_t>(m_RapiDll.CeGetLastError());
        return true;
    }
    // The installer runs on its own; the module answers once it is installed with its rights.
    std::this_thread::sleep_for(kInstallerHeadStart);
    const std::u16string module = Wide(m_remoteModulePath);
    for (int nTry = 0; nTry < kModuleTries; ++nTry) {
        DWORD cbOutput = 0;
        BYTE* pOutput = nullptr;
        const HRESULT hr
            = m_RapiDll.CeRapiInvoke(module.c_str(), u"RapiGetVersion", 0, nullptr, &cbOutput, &pOutput, nullptr, 0);
        LocalFree(pOutput);
        if (SUCCEEDED(hr))
            break;
        std::this_thread::sleep_for(kModuleRetryDelay);
    }
    return true;
}

void CPPCConnector::InstallThread(IProgressWindow& dialog, CPPCConnector& connector)
{
    WaitForProgressWindow(dialog, kWaitWindowBound);
    PostProgressText(dialog, ids::IDS_STATUS_INSTALLING);
    PostProgressPercent(dialog, 25);
    if (!connector.InstallPackage(gd::resources::IDR_PACKAGE_POCKETPC, false))
        return; // the wait stays open until the user closes it
    PostProgressPercent(dialog, 50);
    std::this_thread::sleep_for(kProgressStep);
    PostProgressPercent(dialog, 75);
    std::this_thread::sleep_for(kProgressStep);
    PostProgressPercent(dialog, 100);
    PostProgressText(dialog, ids::IDS_STATUS_INSTALLED);
    std::this_thread::sleep_for(kInstalledTextShown);
    PostProgressClose(dialog);
}

void CPPCConnector::InstallDevicePackage()
{
    std::unique_ptr<ISessionWait> pWait = m_pUI ? m_pUI->CreateWait(SessionWaitKind::Install) : nullptr;
    if (!pWait) {
        // Nobody to show progress to: the install alone.
        InstallPackage(gd::resources::IDR_PACKAGE_POCKETPC, false);
        return;
    }
    std::thread worker([this, &pWait] {
        try {
            InstallThread(*pWait, *this);
        } catch (...) {
            LogAt(1) << "Caught an exception while in InstallThread()";
        }
        pWait->WorkerEnded();
    });
    try {
        pWait->DoModal();
    } catch (...) {
        LogAt(1) << "Caught an exception while in ProgressDlg.DoModal()";
    }
    worker.join();
}
