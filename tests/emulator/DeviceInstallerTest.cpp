// The emulator's installer "\Windows\wceload.exe" with the program's packages, driven as the
// desktop drives it (the package copied to the device, the installer started through the
// remote API): the Pocket PC package on a phone edition, then remote calls into the installed
// module; the Smartphone package, whose client then runs, also when the phone starts again.

#include "BinaryResources.h"
#include "DesktopStandIn.h"
#include "EmulatorFixture.h"
#include "InstalledVersion.h"
#include "RAPIDLL.h"
#include "SetupEntryPoints.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

constexpr const char16_t* kModule = u"\\Windows\\PPCCapture.dll";

// A device with an install package copied to it as "\\Glimmerdrift.cab", as the desktop leaves
// it before it starts the installer.
class PackageOnDevice : public ::testing::Test {
protected:
    void StartWith(const QStringList& emulatorArguments, int packageId, const char* setupRoutine)
    {
        m_setupRoutine = setupRoutine;
        ASSERT_TRUE(m_emu.StartDevice(emulatorArguments));
        ASSERT_TRUE(m_rapi.Load());
        ASSERT_GE(m_rapi.CeRapiInit(), 0);
        const QByteArrayView package = gd::resources::FindBinaryResource("BINARY", packageId);
        ASSERT_NE(package.data(), nullptr);
        QFile file(m_folder.filePath(QStringLiteral("setup.cab")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(package.data(), package.size()), package.size());
        file.close();
        ASSERT_TRUE(m_emu.PutFile(file.fileName(), QStringLiteral("\\Glimmerdrift.cab")));
    }
    // Starts the installer as the desktop does and waits (bounded) until its process ended.
    void Install(const char16_t* commandLine = u"\\Glimmerdrift.cab /silent")
    {
        PROCESS_INFORMATION info {};
        ASSERT_NE(m_rapi.CeCreateProcess(
                      u"\\Windows\\wceload.exe", commandLine, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, &info),
            0);
        // (A small package may be installed before the process list can be asked: only its
        // end is waited for.)
        ASSERT_TRUE(WaitUntil([&] { return m_emu.Control("ps").find("wceload.exe") == std::string::npos; }));
    }
    // The package's setup routine, loaded in this process as a program of the device.
    template <typename Fn> Fn SetupEntry(const char* name)
    {
        m_emu.UseAsDeviceOs();
        if (!m_setup)
            m_setup = ::dlopen(m_setupRoutine, RTLD_NOW | RTLD_LOCAL);
        return m_setup ? reinterpret_cast<Fn>(::dlsym(m_setup, name)) : nullptr;
    }

    ScopedTestHome m_home;
    QTemporaryDir m_folder;
    EmulatorProcess m_emu;
    CRAPIDLL m_rapi { EmulatorProcess::RapiLibraryPath() };
    const char* m_setupRoutine = nullptr;
    void* m_setup = nullptr;
};

// The Pocket PC package on a phone edition.
class DeviceInstaller : public PackageOnDevice {
protected:
    void SetUp() override
    {
        StartWith({ QStringLiteral("--phone-edition"), QStringLiteral("--os"), QStringLiteral("5.1.1700") },
            gd::resources::IDR_PACKAGE_POCKETPC, GD_SETUP_ROUTINE);
    }
    // A module file on the device with the given age, as a desktop upload would leave it.
    void PutModule(const QByteArray& bytes, const QDateTime& time)
    {
        const QString local = m_folder.filePath(QStringLiteral("module"));
        QFile file(local);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        ASSERT_TRUE(m_emu.PutFile(local, QString::fromStdU16String(kModule)));
        QFile device(m_emu.HostPath(QString::fromStdU16String(kModule)));
        ASSERT_TRUE(device.open(QIODevice::ReadWrite));
        ASSERT_TRUE(device.setFileTime(time, QFileDevice::FileModificationTime));
    }
    HRESULT CallModule()
    {
        DWORD size = 0;
        BYTE* output = nullptr;
        const HRESULT hr = m_rapi.CeRapiInvoke(kModule, u"RapiGetVersion", 0, nullptr, &size, &output, nullptr, 0);
        LocalFree(output);
        return hr;
    }
};

TEST_F(DeviceInstaller, InstallsTheModuleAndAllowsRemoteCallsUntilUninstalled)
{
    const QByteArray module = ReadFileBytes(QStringLiteral(GD_CAPTURE_MODULE));
    PutModule(module, QDateTime::fromSecsSinceEpoch(946684800)); // older than the package's copy
    EXPECT_EQ(CallModule(), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));

    Install();
    EXPECT_EQ(ReadFileBytes(m_emu.HostPath(QString::fromStdU16String(kModule))), module);
    EXPECT_TRUE(m_rapi.CeGetFileAttributes(kModule) & FILE_ATTRIBUTE_SYSTEM);
    EXPECT_EQ(InstalledPackageVersion(m_rapi), QStringLiteral("2.0"));
    EXPECT_EQ(CallModule(), S_OK);
    EXPECT_FALSE(QFile::exists(m_emu.HostPath(QStringLiteral("\\log.txt"))));

    const auto uninstall = SetupEntry<UninstallInitFn>("Uninstall_Init");
    ASSERT_NE(uninstall, nullptr);
    EXPECT_EQ(uninstall(nullptr, u"\\Windows"), kSetupContinue);
    EXPECT_EQ(CallModule(), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
}

TEST_F(DeviceInstaller, KeepsANewerModuleOnTheDevice)
{
    PutModule("newer", QDateTime::currentDateTime().addDays(1));
    Install();
    EXPECT_EQ(ReadFileBytes(m_emu.HostPath(QString::fromStdU16String(kModule))), QByteArray("newer"));
    EXPECT_EQ(InstalledPackageVersion(m_rapi), QStringLiteral("2.0"));
}

TEST_F(DeviceInstaller, SetupRoutineLogsAMissingModule)
{
    const auto installExit = SetupEntry<InstallExitFn>("Install_Exit");
    ASSERT_NE(installExit, nullptr);
    EXPECT_EQ(installExit(nullptr, u"\\Windows", 0, 0, 0, 0, 0), kSetupContinue);
    EXPECT_EQ(ReadFileBytes(m_emu.HostPath(QStringLiteral("\\log.txt"))), QByteArray("Failed to set attribute: 2\r\n"));
    EXPECT_TRUE(InstalledPackageVersion(m_rapi).isEmpty());
}

// A package of another shape, made here with gcab and named by a quoted path with a space:
// folders that do not exist yet are made and a shortcut is written in the device's format.
TEST_F(DeviceInstaller, FollowsTheManifestIntoNewFolders)
{
    const QString gcab = QStandardPaths::findExecutable(QStringLiteral("gcab"));
    if (gcab.isEmpty())
        GTEST_SKIP() << "gcab is not installed";
    QTemporaryDir stage;
    const auto put = [&](const QString& name, const QByteArray& bytes) {
        QFile file(stage.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    put(QStringLiteral("_setup.gdm"),
        "app\tClient\n"
        "file\tclient.exe\t\\Program Files\\Glimmerdrift\n"
        "shortcut\t\\Windows\\StartUp\\Glimmerdrift.lnk\t\\Program Files\\Glimmerdrift\\client.exe\r\n");
    put(QStringLiteral("client.exe"), "client");
    QProcess pack;
    pack.setWorkingDirectory(stage.path());
    pack.start(gcab,
        { QStringLiteral("-c"), QStringLiteral("-z"), m_folder.filePath(QStringLiteral("client.cab")),
            QStringLiteral("_setup.gdm"), QStringLiteral("client.exe") });
    ASSERT_TRUE(pack.waitForFinished(10000));
    ASSERT_EQ(pack.exitCode(), 0);
    ASSERT_TRUE(m_emu.PutFile(m_folder.filePath(QStringLiteral("client.cab")), QStringLiteral("\\My Client.cab")));

    Install(u"\"\\My Client.cab\" /silent");
    EXPECT_EQ(ReadFileBytes(m_emu.HostPath(QStringLiteral("\\Program Files\\Glimmerdrift\\client.exe"))),
        QByteArray("client"));
    EXPECT_EQ(ReadFileBytes(m_emu.HostPath(QStringLiteral("\\Windows\\StartUp\\Glimmerdrift.lnk"))),
        QByteArray("40#\"\\Program Files\\Glimmerdrift\\client.exe\"\r\n"));
}

// The Smartphone package on a Smartphone; its client finds no desktop unless a test gives it one.
class SmartphonePackage : public PackageOnDevice {
protected:
    void SetUp() override
    {
        m_home.Set("GLIMMERDRIFT_SP_PORT", QString::number(m_noDesktop.Port()));
        StartWith({ QStringLiteral("--type"), QStringLiteral("smartphone") }, gd::resources::IDR_PACKAGE_SMARTPHONE,
            GD_SMARTPHONE_SETUP_ROUTINE);
    }
    bool ClientRuns() const { return m_emu.Control("ps").find(":GlimmerdriftSP.exe") != std::string::npos; }

    ClosedLoopbackPort m_noDesktop;
};

TEST_F(SmartphonePackage, SetupRoutineStartsTheClientAndStopsItBeforeRemoval)
{
    Install();
    EXPECT_TRUE(WaitUntil([&] { return ClientRuns(); })) << m_emu.Control("ps");
    EXPECT_TRUE(QFile::exists(m_emu.HostPath(QStringLiteral("\\Program Files\\Glimmerdrift\\GlimmerdriftSP.exe"))));
    EXPECT_EQ(ReadFileBytes(m_emu.HostPath(QStringLiteral("\\Windows\\StartUp\\Glimmerdrift.lnk"))),
        QByteArray("48#\"\\Program Files\\Glimmerdrift\\GlimmerdriftSP.exe\"\r\n"));

    // The installer removes nothing here, so the routine's removal step is called directly.
    const auto uninstall = SetupEntry<UninstallInitFn>("Uninstall_Init");
    ASSERT_NE(uninstall, nullptr);
    EXPECT_EQ(uninstall(nullptr, u"\\Program Files\\Glimmerdrift"), kSetupContinue);
    EXPECT_TRUE(WaitUntil([&] { return !ClientRuns(); })) << m_emu.Control("ps");
    EXPECT_FALSE(QFile::exists(m_emu.HostPath(QStringLiteral("\\log.txt"))));
}

TEST_F(SmartphonePackage, SetupRoutineNotesAClientThatDoesNotStart)
{
    const auto installExit = SetupEntry<InstallExitFn>("Install_Exit");
    const auto uninstall = SetupEntry<UninstallInitFn>("Uninstall_Init");
    ASSERT_NE(installExit, nullptr);
    ASSERT_NE(uninstall, nullptr);
    EXPECT_EQ(installExit(nullptr, u"\\Program Files\\Glimmerdrift", 0, 0, 0, 0, 0), kSetupContinue);
    EXPECT_EQ(uninstall(nullptr, u"\\Program Files\\Glimmerdrift"), kSetupContinue);
    EXPECT_EQ(ReadFileBytes(m_emu.HostPath(QStringLiteral("\\log.txt"))),
        QByteArray("Install_Exit(): Failed to start the client: 2\r\n"
                   "Uninstall_Init(): Failed to start the client: 2\r\n"));
}

// A phone switched on again starts the client from its start-up folder, and the client finds
// the desktop it synchronises with on its own.
TEST_F(SmartphonePackage, PhoneStartedAgainRunsTheClientWhichFindsTheDesktop)
{
    Install();
    ASSERT_TRUE(WaitUntil([&] { return ClientRuns(); }));
    ASSERT_TRUE(m_emu.Stop());

    DesktopStandIn desktop;
    m_home.Set("GLIMMERDRIFT_SP_PORT", QString::number(desktop.Port()));
    m_home.Set("GLIMMERDRIFT_SP_WAIT_MS", QStringLiteral("20"));
    ASSERT_TRUE(m_emu.Start({ QStringLiteral("--type"), QStringLiteral("smartphone") }));
    EXPECT_TRUE(ClientRuns()) << m_emu.Control("ps");
    ASSERT_TRUE(desktop.Accept());
    ASSERT_TRUE(desktop.Send("GET_VERSION"));
    EXPECT_EQ(desktop.Receive(4), (std::vector<std::uint8_t> { 0x29, 0x11, 0x03, 0x00 })); // 201001
}

} // namespace
