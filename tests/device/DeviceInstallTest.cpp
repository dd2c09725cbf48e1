// Installing the packages against a real emulator: the Pocket PC package on a phone edition
// behind the session's wait, and packages through the desktop's application manager, the
// fake one a test names in the machine hive or the one the build's hive names.

#include "DeviceSessionFixture.h"

#include "BinaryResources.h"
#include "CaseName.h"
#include "Folders.h"
#include "GlimmerdriftApp.h"
#include "InstalledVersion.h"
#include "UIResourceIds.h"

#include <QDir>
#include <QFile>

#include <tuple>
#include <unistd.h>

namespace {

using Posted = RecordingWait::Posted;

// What the wait showed: the progress messages posted to it, in order (it also hears of the end
// of its thread).
std::vector<Posted> Progress(const std::vector<Posted>& posted)
{
    std::vector<Posted> progress;
    for (const Posted& p : posted)
        if (p.message == WM_PROGRESS_UPDATE || p.message == WM_PROGRESS_CLOSE)
            progress.push_back(p);
    return progress;
}

QByteArray Resource(int id)
{
    const QByteArrayView bytes = gd::resources::FindBinaryResource("BINARY", id);
    return QByteArray(bytes.data(), bytes.size());
}

const Posted kInstalling { WM_PROGRESS_UPDATE, PROGRESS_TEXT, 14 };
const Posted kStarted { WM_PROGRESS_UPDATE, PROGRESS_PERCENT, 25 };

} // namespace

TEST_F(DeviceSessionTest, PhoneEditionInstallsThePackageBehindTheWaitOnce)
{
    StartDevice({ "--phone-edition", "--os", "5.1.70" });
    Connect();
    EXPECT_EQ(m_ui.m_waits, std::vector { SessionWaitKind::Install });
    const std::vector<Posted> expected { kInstalling, kStarted, { WM_PROGRESS_UPDATE, PROGRESS_PERCENT, 50 },
        { WM_PROGRESS_UPDATE, PROGRESS_PERCENT, 75 }, { WM_PROGRESS_UPDATE, PROGRESS_PERCENT, 100 },
        { WM_PROGRESS_UPDATE, PROGRESS_TEXT, 182 }, { WM_PROGRESS_CLOSE, 0, 0 } };
    EXPECT_EQ(Progress(m_ui.m_posted), expected);
    EXPECT_TRUE(LogHas("CPPCConnector::InstallPackage - end: true"));
    EXPECT_EQ(InstalledPackageVersion(m_pConnector->Rapi()), QStringLiteral("2.0"));
    EXPECT_TRUE(m_pConnector->IsDeviceConnected());
    EXPECT_FALSE(m_pConnector->IsModuleUploaded()); // the package's module, not a copy of the session's
    QString strName;
    ASSERT_TRUE(m_pConnector->CaptureScreen(0, strName)) << Log().toStdString();

    // The package stays; the next session finds it and installs nothing.
    m_pConnector.reset();
    EXPECT_TRUE(QFile::exists(m_emu.HostPath("\\Windows\\PPCCapture.dll")));
    m_ui.m_waits.clear();
    ClearLog();
    Connect();
    EXPECT_TRUE(m_ui.m_waits.empty());
    EXPECT_FALSE(LogHas("CPPCConnector::InstallPackage"));
    EXPECT_FALSE(m_pConnector->IsModuleUploaded());
    EXPECT_TRUE(m_pConnector->CaptureScreen(0, strName));
}

// Without a user interface the package is installed all the same, without a wait.
TEST_F(DeviceSessionTest, PhoneEditionInstallsWithoutAUserInterface)
{
    StartDevice({ "--phone-edition", "--os", "5.1.70" });
    m_pConnector = std::make_unique<CPPCConnector>(nullptr, EmulatorProcess::RapiLibraryPath());
    ASSERT_TRUE(m_pConnector->Init());
    ASSERT_TRUE(ProcessEventsUntil([this] { return m_pConnector->IsDeviceConnected(); })) << Log().toStdString();
    EXPECT_EQ(InstalledPackageVersion(m_pConnector->Rapi()), QStringLiteral("2.0"));
    QString strName;
    EXPECT_TRUE(m_pConnector->CaptureScreen(0, strName));
}

// A package that does not reach the device ends the install after its first progress; the
// wait is left for the user to close, and the session is set up as after any install.
TEST_F(DeviceSessionTest, FailedPhoneEditionInstallLeavesTheWaitOpen)
{
    StartDevice({ "--phone-edition", "--os", "5.1.70" });
    ASSERT_TRUE(QDir().mkpath(m_emu.HostPath("\\Glimmerdrift.cab"))); // a folder where the package goes
    Connect();
    EXPECT_EQ(Progress(m_ui.m_posted), (std::vector { kInstalling, kStarted }));
    EXPECT_TRUE(LogHas("Failed to create file on the device: "));
    EXPECT_TRUE(LogHas("CPPCConnector::InstallPackage - end: false"));
    EXPECT_TRUE(InstalledPackageVersion(m_pConnector->Rapi()).isEmpty());
    EXPECT_TRUE(m_pConnector->IsDeviceConnected());
}

// Package and description file are written to the temporary folder only while path and name
// fit 260 characters; a longer path fails before anything is started.
TEST_F(DeviceSessionTest, InstallFailsWhenTheTemporaryFolderIsTooLong)
{
    const QString tail = QStringLiteral("/glimmerdrift-%1/setup.cab").arg(::getuid());
    QString base = m_cache.path();
    while (base.size() + tail.size() < 260)
        base += QStringLiteral("/folder");
    ASSERT_TRUE(QDir().mkpath(base));
    m_home.Set("TMPDIR", base);
    const QString manager = m_cache.path() + "/manager.sh";
    m_home.WriteHive("system.reg",
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\CEAPPMGR.EXE]\r\n@=\""
            + manager.toUtf8() + "\"\r\n");
    CPPCConnector connector(&m_ui);
    for (const bool bDesktop : { false, true }) {
        ClearLog();
        EXPECT_FALSE(connector.InstallPackage(bDesktop ? 140 : 139, bDesktop)) << bDesktop;
        EXPECT_TRUE(LogHas("setup.cab Error: 206")) << Log().toStdString();
    }
    EXPECT_FALSE(QFile::exists(manager + ".ran"));
}

namespace {

struct ManagerCase {
    const char* name;
    bool managerInHive;
    bool newerSystem;
    std::vector<std::uint32_t> hints;
};

class DesktopInstall : public DeviceSessionTest, public ::testing::WithParamInterface<ManagerCase> {
protected:
    void SetUp() override
    {
        DeviceSessionTest::SetUp();
        m_saved = { theApp.m_bExtendedVersion, theApp.m_osVersion.majorVersion, theApp.m_bModernHost };
    }
    void TearDown() override
    {
        std::tie(theApp.m_bExtendedVersion, theApp.m_osVersion.majorVersion, theApp.m_bModernHost) = m_saved;
        DeviceSessionTest::TearDown();
    }
    std::tuple<bool, std::uint32_t, bool> m_saved;
};

} // namespace

// The manager named by the machine hive runs with the description file as its only argument
// in the temporary folder, which holds the package beside "setup.ini". Without a manager a
// newer system shows hint 181; an older one starts nothing and says nothing.
TEST_P(DesktopInstall, RunsTheManagerFromTheHive)
{
    const ManagerCase& c = GetParam();
    theApp.m_bExtendedVersion = true;
    theApp.m_osVersion.majorVersion = c.newerSystem ? 6 : 5;
    theApp.m_bModernHost = false;
    ASSERT_EQ(theApp.IsVistaOrLater(), c.newerSystem);
    const QString record = m_cache.path() + "/manager.txt";
    const QString manager = m_cache.path() + "/manager.sh";
    QFile script(manager);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nprintf '%s\\n%s\\n%s' \"$PWD\" \"$#\" \"$1\" > \"" + record.toUtf8() + "\"\n");
    script.close();
    script.setPermissions(script.permissions() | QFile::ExeOwner);
    if (c.managerInHive) {
        m_home.WriteHive("system.reg",
            "Windows Registry Editor Version 5.00\r\n\r\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\CEAPPMGR.EXE]\r\n@=\""
                + manager.toUtf8() + "\"\r\n");
    }

    CPPCConnector connector(&m_ui);
    EXPECT_TRUE(connector.InstallPackage(140, true));
    EXPECT_EQ(m_ui.m_hints, c.hints);
    const QString folder = gd::desktop::PrivateTempFolder();
    EXPECT_EQ(ReadFileBytes(folder + "setup.cab"), Resource(140));
    EXPECT_EQ(ReadFileBytes(folder + "setup.ini"), Resource(141));
    // The install waited for the manager, so what it wrote is there.
    if (c.managerInHive) {
        EXPECT_EQ(
            QString::fromUtf8(ReadFileBytes(record)), QDir(folder).canonicalPath() + "\n1\n" + folder + "setup.ini");
    } else {
        EXPECT_FALSE(QFile::exists(record));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, DesktopInstall,
    ::testing::Values(ManagerCase { "ManagerInTheHive", true, true, {} },
        ManagerCase { "NoManagerOnANewerSystem", false, true, { 181 } },
        ManagerCase { "NoManagerOnAnOlderSystem", false, false, {} }),
    [](const ::testing::TestParamInfo<ManagerCase>& c) { return std::string(c.param.name); });

// The hive the build ships names the build's application manager: through it the Smartphone
// package reaches a Smartphone, whose setup routine starts the client.
TEST_F(DeviceSessionTest, ShippedManagerInstallsTheSmartphoneClient)
{
    m_home.WriteHive("system.reg", ReadFileBytes(QStringLiteral(GD_SYSTEM_HIVE)));
    const ClosedLoopbackPort noDesktop;
    m_home.Set("GLIMMERDRIFT_SP_PORT", QString::number(noDesktop.Port()));
    StartDevice({ "--type", "smartphone" });
    CPPCConnector connector(&m_ui);
    EXPECT_TRUE(connector.InstallPackage(gd::resources::IDR_PACKAGE_SMARTPHONE, true));
    EXPECT_TRUE(m_ui.m_hints.empty());
    EXPECT_TRUE(WaitUntil([&] { return m_emu.Control("ps").find(":GlimmerdriftSP.exe") != std::string::npos; }))
        << m_emu.Control("ps");
    EXPECT_TRUE(QFile::exists(m_emu.HostPath("\\Program Files\\Glimmerdrift\\GlimmerdriftSP.exe")));
    EXPECT_TRUE(QFile::exists(m_emu.HostPath("\\Windows\\StartUp\\Glimmerdrift.lnk")));
}

// A Smartphone without the client, end to end: the connecting wait finds none, the user is
// told, the package goes through the manager the shipped hive names, and the client it starts
// connects during the second wait, so the session captures over the link.
TEST_F(DeviceSessionTest, SmartphoneGetsTheClientThroughTheManagerAndConnects)
{
    m_home.WriteHive("system.reg", ReadFileBytes(QStringLiteral(GD_SYSTEM_HIVE)));
    std::uint16_t nPort = 0;
    {
        const ClosedLoopbackPort free; // a port nothing uses, given back for the session's server
        nPort = free.Port();
    }
    m_home.Set("GLIMMERDRIFT_SP_PORT", QString::number(nPort));
    m_home.Set("GLIMMERDRIFT_SP_ACCEPT_MS", QStringLiteral("5000"));
    m_home.Set("GLIMMERDRIFT_SP_WAIT_MS", QStringLiteral("20"));
    StartDevice({ "--type", "smartphone" });
    Connect();
    EXPECT_EQ(m_ui.m_hints, (std::vector<std::uint32_t> { ids::IDS_FIREWALL_HINT, ids::IDS_CLIENT_INSTALL_HINT }));
    EXPECT_TRUE(QFile::exists(m_emu.HostPath("\\Program Files\\Glimmerdrift\\GlimmerdriftSP.exe")));
    QString strName;
    EXPECT_TRUE(m_pConnector->CaptureScreen(0, strName)) << Log().toStdString();
}
