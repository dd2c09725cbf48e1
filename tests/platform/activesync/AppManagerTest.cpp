// ceappmgr, the application manager, run as the program runs it: the description file as its
// argument, the cabinet beside it, the device the remote API reaches (a real emulator).

#include "BinaryResources.h"
#include "EmulatorFixture.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

struct ManagerRun {
    int exitCode = -1;
    QString out;
    QString err;
};

ManagerRun RunManager(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(GD_APPMGR), arguments);
    ManagerRun run;
    if (!process.waitForFinished(static_cast<int>(kConditionBound.count())))
        return run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray Resource(int id)
{
    const QByteArrayView bytes = gd::resources::FindBinaryResource("BINARY", id);
    return QByteArray(bytes.data(), bytes.size());
}

// A folder on the desktop with the program's description file and the Smartphone package
// beside it, as the program writes them before it runs the manager.
class AppManager : public ::testing::Test {
public: // the failure cases below prepare through it
    void SetUp() override
    {
        // The client the package starts must find no desktop on the machine.
        m_home.Set("GLIMMERDRIFT_SP_PORT", QString::number(m_noDesktop.Port()));
        WriteFile(Description(), Resource(gd::resources::IDR_PACKAGE_DESCRIPTION));
        WriteFile(m_folder.filePath(QStringLiteral("setup.cab")), Resource(gd::resources::IDR_PACKAGE_SMARTPHONE));
    }
    QString Description() const { return m_folder.filePath(QStringLiteral("setup.ini")); }
    bool ClientRuns() const { return m_emu.Control("ps").find(":GlimmerdriftSP.exe") != std::string::npos; }

    ScopedTestHome m_home;
    ClosedLoopbackPort m_noDesktop;
    QTemporaryDir m_folder;
    EmulatorProcess m_emu;
};

} // namespace

TEST_F(AppManager, CommandLine)
{
    const ManagerRun help = RunManager({ QStringLiteral("--help") });
    EXPECT_EQ(help.exitCode, 0);
    for (const char* text : { "--help", "--version", "description" })
        EXPECT_TRUE(help.out.contains(QLatin1String(text))) << text << '\n' << help.out.toStdString();
    const ManagerRun version = RunManager({ QStringLiteral("--version") });
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.startsWith(QStringLiteral("ceappmgr 2."))) << version.out.toStdString();

    for (const QStringList& bad : { QStringList { QStringLiteral("--bogus"), Description() }, QStringList {},
             QStringList { Description(), Description() }, QStringList { QString() } }) {
        const ManagerRun run = RunManager(bad);
        EXPECT_EQ(run.exitCode, 2) << bad.join(' ').toStdString();
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("ceappmgr: "))) << run.err.toStdString();
    }
}

// The built description file and package 140 on a Smartphone: the client is installed and
// started, and the package stays in the device's temporary folder.
TEST_F(AppManager, InstallsTheSmartphoneClient)
{
    ASSERT_TRUE(m_emu.StartDevice({ QStringLiteral("--type"), QStringLiteral("smartphone") }));
    const ManagerRun run = RunManager({ Description() });
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(ReadFileBytes(m_emu.HostPath(QStringLiteral("\\Temp\\setup.cab"))),
        Resource(gd::resources::IDR_PACKAGE_SMARTPHONE));
    EXPECT_TRUE(WaitUntil([&] { return ClientRuns(); })) << m_emu.Control("ps");
    EXPECT_TRUE(QFile::exists(m_emu.HostPath(QStringLiteral("\\Program Files\\Glimmerdrift\\GlimmerdriftSP.exe"))));
    EXPECT_TRUE(QFile::exists(m_emu.HostPath(QStringLiteral("\\Program Files\\Glimmerdrift\\SetupDLL.dll"))));
    EXPECT_EQ(ReadFileBytes(m_emu.HostPath(QStringLiteral("\\Windows\\StartUp\\Glimmerdrift.lnk"))),
        QByteArray("48#\"\\Program Files\\Glimmerdrift\\GlimmerdriftSP.exe\"\r\n"));
}

// Names as another description file may spell them: sections and keys in any case, several
// cabinets (the first is this device's), a cabinet name with a space (quoted for the installer).
TEST_F(AppManager, ReadsDescriptionFilesOfAnySpelling)
{
    const QString description = m_folder.filePath(QStringLiteral("other.ini"));
    WriteFile(description,
        "; another application\n[ceappmanager]\nversion=1.0\ncomponent=Client\n\n[CLIENT]\n"
        "cabfiles =  My Client.cab ,  spare.cab\n");
    ASSERT_TRUE(QFile::copy(m_folder.filePath(QStringLiteral("setup.cab")), m_folder.filePath("My Client.cab")));
    ASSERT_TRUE(m_emu.StartDevice({ QStringLiteral("--type"), QStringLiteral("smartphone") }));
    const ManagerRun run = RunManager({ description });
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(QFile::exists(m_emu.HostPath(QStringLiteral("\\Temp\\My Client.cab"))));
    EXPECT_TRUE(WaitUntil([&] { return ClientRuns(); })) << m_emu.Control("ps");
}

namespace {

struct FailureCase {
    const char* name;
    int exitCode;
    // Prepares the desktop folder (the description file and cabinet written by SetUp) and,
    // when it starts one, the device.
    std::function<void(AppManager&, const QString& folder, EmulatorProcess& emu)> prepare;
};

class AppManagerFailure : public AppManager, public ::testing::WithParamInterface<FailureCase> { };

void StartSmartphone(EmulatorProcess& emu)
{
    ASSERT_TRUE(emu.StartDevice({ QStringLiteral("--type"), QStringLiteral("smartphone") }));
}

void Describe(const QString& folder, const QByteArray& text)
{
    WriteFile(folder + "/setup.ini", text);
}

} // namespace

// Every way it fails has its own exit code and one line on standard error, and nothing is
// installed.
TEST_P(AppManagerFailure, EndsWithItsExitCode)
{
    const FailureCase& c = GetParam();
    c.prepare(*this, m_folder.path(), m_emu);
    if (HasFatalFailure())
        return;
    const ManagerRun run = RunManager({ Description() });
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
    EXPECT_TRUE(run.err.startsWith(QStringLiteral("ceappmgr: "))) << run.err.toStdString();
    EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
    if (m_emu.Running()) {
        EXPECT_FALSE(ClientRuns());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, AppManagerFailure,
    ::testing::Values(
        FailureCase { "NoDescriptionFile", 3,
            [](AppManager&, const QString& folder, EmulatorProcess&) { QFile::remove(folder + "/setup.ini"); } },
        FailureCase { "NoComponent", 3,
            [](AppManager&, const QString& folder, EmulatorProcess&) {
                Describe(folder, "[Glimmerdrift]\r\nCabFiles     = setup.cab\r\n");
            } },
        FailureCase { "NoCabFiles", 3,
            [](AppManager&, const QString& folder, EmulatorProcess&) {
                Describe(folder, "[CEAppManager]\r\nComponent    = Glimmerdrift\r\n");
            } },
        FailureCase { "CabinetOutsideTheFolder", 3,
            [](AppManager&, const QString& folder, EmulatorProcess&) {
                Describe(folder, "[CEAppManager]\r\nComponent = G\r\n[G]\r\nCabFiles = ../setup.cab\r\n");
            } },
        FailureCase { "DescriptionTooLarge", 3,
            [](AppManager&, const QString& folder, EmulatorProcess&) {
                Describe(folder, ReadFileBytes(folder + "/setup.ini") + QByteArray(64 * 1024, ';'));
            } },
        FailureCase { "NoCabinet", 4,
            [](AppManager&, const QString& folder, EmulatorProcess&) { QFile::remove(folder + "/setup.cab"); } },
        FailureCase { "NoDevice", 5,
            [](AppManager& test, const QString&, EmulatorProcess&) {
                test.m_home.Set("GLIMMERDRIFT_DEVICE", QStringLiteral("127.0.0.1:%1").arg(test.m_noDesktop.Port()));
            } },
        FailureCase { "DeviceRefusesTheCabinet", 6,
            [](AppManager&, const QString&, EmulatorProcess& emu) {
                StartSmartphone(emu);
                ASSERT_TRUE(QDir(emu.HostPath(QStringLiteral("\\Temp"))).removeRecursively());
                WriteFile(emu.HostPath(QStringLiteral("\\Temp")), "a file where the folder was");
            } },
        FailureCase { "InstallerDoesNotStart", 7,
            [](AppManager&, const QString&, EmulatorProcess& emu) {
                StartSmartphone(emu);
                // A device file of that name replaces the built-in installer; this one cannot run.
                WriteFile(emu.HostPath(QStringLiteral("\\Windows\\wceload.exe")), "not a program");
            } }),
    [](const ::testing::TestParamInfo<FailureCase>& c) { return std::string(c.param.name); });
