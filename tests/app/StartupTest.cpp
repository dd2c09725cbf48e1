/*
 * Runs the application's start-up and shut-down in-process, and the built program as a child
 * process, under a throwaway home whose hives set the logging options. It checks what start-up
 * leaves behind: the capture cache folder and its setting, the log file in a per-user temporary
 * folder, and the lines written to that log. StartupTest writes the machine hive before each run,
 * so the user hive starts empty and only what start-up stores appears there. The AppNames tests
 * cover the library prefix taken from a program path, the version text, and what the headless
 * program prints on standard output and standard error.
 */
#include "CaptureCache.h"
#include "GlimmerdriftApp.h"
#include "LogStream.h"
#include "RegistrySettings.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

const QByteArray kHeader = "Windows Registry Editor Version 5.00\r\n\r\n";

// Fixture that gives each test a fresh home, plus helpers that name the folders start-up uses.
class StartupTest : public ::testing::Test {
protected:
    // Settings for a run, as the machine hive (so the user hive starts empty).
    // The language library comes from the build's program folder: this test program's own
    // name would give it another prefix.
    void MachineSettings(const QByteArray& loggingValues)
    {
        // The library folder is pasted in at compile time from GD_PROGRAM_FOLDER. The Logging key
        // comes last, so callers pass only its value lines.
        m_home.WriteHive("system.reg",
                         kHeader + "[HKEY_LOCAL_MACHINE\\Software\\ZELT\\Glimmerdrift2]\r\n"
                                   "\"ResorceDLLPath\"=\"" GD_PROGRAM_FOLDER "\"\r\n"
                                   "\"ResouceDLLPrefix\"=\"Glimmerdrift_\"\r\n\r\n"
                                   "[HKEY_LOCAL_MACHINE\\Software\\ZELT\\Glimmerdrift2\\Logging]\r\n" + loggingValues);
    }
    // The log folder is per user: the temporary base plus "glimmerdrift-" and the numeric user id.
    // It ends in a slash so that file names can be appended directly.
    QString TempFolder() const { return m_home.TempBase() + "/glimmerdrift-" + QString::number(::getuid()) + '/'; }
    QString Log(const QString& name = "Glimmerdrift.log") const
    {
        return QString::fromUtf8(ReadFileBytes(TempFolder() + name));
    }
    // ExitInstance runs even when InitInstance fails, so the state of the global application from
    // one run does not carry into the next.
    bool Run()
    {
        const bool ok = theApp.InitInstance();
        theApp.ExitInstance();
        return ok;
    }
    // Where start-up is expected to place the cache when no setting names one.
    QString CacheFolder() const { return m_home.Home() + "/Documents/CaptureCache"; }

    ScopedTestHome m_home;
};

// The first run creates the folder, stores it in the user hive and logs it at level 3. The second
// run finds both in place and logs nothing about the cache, which is why the log is deleted
// between the two runs.
TEST_F(StartupTest, FirstRunCreatesTheCaptureCacheSecondRunLeavesItAlone)
{
    MachineSettings("\"LogLevel\"=dword:00000003\r\n\"ListLoadedDLLs\"=dword:00000000\r\n");
    ASSERT_TRUE(Run());
    EXPECT_TRUE(QDir(CacheFolder()).exists());
    EXPECT_EQ(theSettings.GetString(SettingId::CaptureCache), CacheFolder());
    EXPECT_TRUE(Log().contains(" : Capture Cache: " + CacheFolder() + "\r\n"));
    EXPECT_TRUE(ReadFileBytes(m_home.RegistryFolder() + "/user.reg").contains("CaptureCache"));

    QFile::remove(TempFolder() + "Glimmerdrift.log");
    ASSERT_TRUE(Run());
    EXPECT_FALSE(Log().contains("Capture Cache"));
}

// A folder already on disk but absent from the settings is stored without any log line.
TEST_F(StartupTest, ExistingFolderWithoutSettingIsStoredSilently)
{
    MachineSettings("\"LogLevel\"=dword:00000003\r\n");
    ASSERT_TRUE(QDir().mkpath(CacheFolder()));
    ASSERT_TRUE(Run());
    EXPECT_FALSE(Log().contains("Capture Cache"));
    EXPECT_EQ(theSettings.GetString(SettingId::CaptureCache), CacheFolder());
}

// The failure line is written even at level 1. The folder is not stored, so the setting stays
// empty.
TEST_F(StartupTest, FolderThatCannotBeMadeIsLoggedAndNotStored)
{
    MachineSettings("\"LogLevel\"=dword:00000001\r\n");
    // A plain file named Documents makes creating the cache folder fail. The expected log line
    // carries the system error number after "Error:".
    QFile blocker(m_home.Home() + "/Documents"); // a file where the documents folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ASSERT_TRUE(Run());
    EXPECT_TRUE(Log().contains(" : Failed to create Capture Cache: " + CacheFolder() + " Error: 20\r\n"))
        << Log().toStdString();
    EXPECT_EQ(theSettings.GetString(SettingId::CaptureCache), QString());
}

// A setting the settings layer cannot hold reads as absent; start-up must not take that for a
// missing setting and store its default over the user's value.
TEST_F(StartupTest, ACaptureCacheTooLongToReadIsKeptAndLogged)
{
    MachineSettings("\"LogLevel\"=dword:00000001\r\n");
    // 300 characters plus the home prefix exceed the 259 the layer holds, so the setting reads as
    // absent.
    const QString mine = m_home.Home() + '/' + QString(300, 'x');
    m_home.WriteHive("user.reg",
        kHeader + "[HKEY_CURRENT_USER\\Software\\ZELT\\Glimmerdrift2]\r\n\"CaptureCache\"=\"" + mine.toUtf8()
            + "\"\r\n");
    const QByteArray before = ReadFileBytes(m_home.RegistryFolder() + "/user.reg");
    ASSERT_TRUE(Run());
    // The user hive must stay byte-for-byte the same and no default folder may appear: start-up
    // tells an unreadable value apart from a missing one.
    EXPECT_EQ(ReadFileBytes(m_home.RegistryFolder() + "/user.reg"), before);
    EXPECT_FALSE(QDir(CacheFolder()).exists());
    EXPECT_TRUE(Log().contains(" : The CaptureCache setting is longer than 259 characters")) << Log().toStdString();
}

// A relative folder in the setting is taken from the home folder, not from wherever the
// program happens to run, and the log says where it went.
TEST_F(StartupTest, ARelativeCaptureCacheLiesInTheHomeFolder)
{
    MachineSettings("\"LogLevel\"=dword:00000003\r\n");
    m_home.WriteHive("user.reg",
        kHeader + "[HKEY_CURRENT_USER\\Software\\ZELT\\Glimmerdrift2]\r\n\"CaptureCache\"=\"shots/mine\"\r\n");
    ASSERT_TRUE(Run());
    // The setting keeps the relative text. Only CaptureCacheFolder resolves it against the home
    // folder.
    EXPECT_EQ(theSettings.GetString(SettingId::CaptureCache), "shots/mine"); // as the user wrote it
    EXPECT_EQ(CaptureCacheFolder(), m_home.Home() + "/shots/mine");
    EXPECT_TRUE(Log().contains(" : Capture Cache: shots/mine is taken as " + m_home.Home() + "/shots/mine"))
        << Log().toStdString();
}

TEST_F(StartupTest, LogHeaderAndLastLine)
{
    MachineSettings("\"LogLevel\"=dword:00000003\r\n");
    ASSERT_TRUE(Run());
    // Lines end in CRLF, so the split leaves an empty last element, and the ExitInstance line is
    // second to last.
    const QStringList lines = Log().split("\r\n");
    ASSERT_GE(lines.size(), 3);
    // The header is a rule of 77 dashes, followed by the start line.
    EXPECT_EQ(lines[0], QString(77, '-'));
    EXPECT_TRUE(lines[1].endsWith(" : Glimmerdrift was started"));
    EXPECT_TRUE(lines[lines.size() - 2].endsWith(" : ExitInstance"));
}

// An empty LogFileName gives "Tail.log", a given name is used as written, and no name gives the
// default. The file exists even at level 0. The start and processor lines appear at levels 3 and 4
// but not at 0 to 2, and only level 3 lists the modules.
TEST_F(StartupTest, LogFileNameAndLevelRules)
{
    struct Case {
        QByteArray values;
        const char* file;
        bool header;
        bool moduleList;
    };
    const Case cases[] = {
        { "\"LogFileName\"=\"\"\r\n\"LogLevel\"=dword:00000003\r\n", "Tail.log", true, true },
        { "\"LogFileName\"=\"mine.txt\"\r\n\"LogLevel\"=dword:00000000\r\n", "mine.txt", false, false },
        { "\"LogLevel\"=dword:00000001\r\n", "Glimmerdrift.log", false, false },
        { "\"LogLevel\"=dword:00000002\r\n", "Glimmerdrift.log", false, false },
        { "\"LogLevel\"=dword:00000004\r\n", "Glimmerdrift.log", true, false }, // only exactly 3 lists modules
    };
    for (const Case& c : cases) {
        // Rewriting system.reg each round replaces the previous case's values. The log is removed
        // at the end of each round so that the next case starts with no file.
        MachineSettings(c.values);
        ASSERT_TRUE(Run());
        EXPECT_EQ(theApp.GetLogFilePath(), TempFolder() + c.file);
        EXPECT_TRUE(QFile::exists(TempFolder() + c.file)) << c.file;
        EXPECT_EQ(Log(c.file).contains("was started"), c.header) << c.values.toStdString();
        EXPECT_EQ(Log(c.file).contains("ListDLLs - begin"), c.moduleList) << c.values.toStdString();
        EXPECT_EQ(Log(c.file).contains("Number of processors: "), c.header) << c.values.toStdString();
        QFile::remove(TempFolder() + c.file);
    }
}

// The folder is made first with owner-only rights, and a symbolic link is placed at the log path.
// Start-up must not follow the link, so the file it points to must never come into being.
TEST_F(StartupTest, PlantedLinkAtTheLogPathIsNotFollowed)
{
    MachineSettings("\"LogLevel\"=dword:00000003\r\n");
    ASSERT_TRUE(QDir().mkpath(TempFolder()));
    QFile::setPermissions(TempFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString victim = m_home.Root() + "/victim";
    ASSERT_TRUE(QFile::link(victim, TempFolder() + "Glimmerdrift.log"));
    ASSERT_TRUE(Run());
    EXPECT_FALSE(QFile::exists(victim));
}

TEST(AppNames, DefaultPrefixFromTheProgramName)
{
    // The file name is cut at its first ".exe" or ".EXE", so "a.exe.b.exe" gives "a", while the
    // mixed case "Tool.Exe" is kept whole. "_" is then appended. An empty file name falls back to
    // the default prefix.
    const std::pair<const char*, const char*> cases[] = {
        { "/opt/x/Glimmerdrift", "Glimmerdrift_" },
        { "/x/Tool.EXE", "Tool_" },
        { "/x/Tool.Exe", "Tool.Exe_" },
        { "/x/Tool.exe", "Tool_" },
        { "/x/a.exe.b.exe", "a_" },
        { "/x/", "Glimmerdrift_" },
    };
    for (const auto& [path, prefix] : cases)
        EXPECT_EQ(CGlimmerdriftApp::PrefixFromProgramPath(path), QString(prefix)) << path;
}

TEST(AppNames, VersionIsReadBackFromTheProgramFile)
{
    // The version has four numeric parts, starts with 2.1 and ends in four digits. The built
    // program must print the same text for --version.
    EXPECT_TRUE(QRegularExpression(R"(^2\.1\.\d+\.\d{4}$)").match(CGlimmerdriftApp::GetAppVersion()).hasMatch())
        << CGlimmerdriftApp::GetAppVersion().toStdString();
    QProcess program;
    program.start(GLIMMERDRIFT_EXE, { "--version" });
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.readAllStandardOutput(), "Glimmerdrift " + CGlimmerdriftApp::GetAppVersion().toUtf8() + "\n");
}

// With no arguments the headless program exits with 0 and prints where its log and its capture
// cache are, both under the test home.
TEST(AppNames, ProgramRunsHeadlessAndSaysWhereThingsAre)
{
    ScopedTestHome home;
    QProcess program;
    program.start(GLIMMERDRIFT_EXE, {});
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitCode(), 0);
    const QString out = QString::fromUtf8(program.readAllStandardOutput());
    EXPECT_TRUE(out.contains("Log file:      " + home.TempBase() + "/glimmerdrift-")) << out.toStdString();
    EXPECT_TRUE(out.contains("Capture cache: " + home.Home() + "/Documents/CaptureCache")) << out.toStdString();
}

// Without the private temporary folder there is no log: standard error says why, and no log
// turns up anywhere else (the program folder, the working folder).
TEST(AppNames, AnUnusableTemporaryFolderIsNamedOnStandardError)
{
    ScopedTestHome home;
    const QString missing = home.Root() + "/no-such-folder";
    QProcess program;
    // TMPDIR points at a folder that does not exist, so the per-user log folder beneath it cannot
    // be made.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TMPDIR", missing);
    program.setProcessEnvironment(env);
    // The working folder is set so that a log written there instead would be caught by the check
    // below.
    program.setWorkingDirectory(home.Root());
    program.start(GLIMMERDRIFT_EXE, {});
    ASSERT_TRUE(program.waitForFinished(20000));
    const QString err = QString::fromUtf8(program.readAllStandardError());
    EXPECT_TRUE(err.contains(missing + "/glimmerdrift-")) << err.toStdString();
    EXPECT_TRUE(err.contains("No such file or directory")) << err.toStdString();
    const QString out = QString::fromUtf8(program.readAllStandardOutput());
    EXPECT_FALSE(out.contains("Glimmerdrift.log")) << out.toStdString();
    EXPECT_FALSE(QFile::exists(GD_PROGRAM_FOLDER "/Glimmerdrift.log"));
    EXPECT_FALSE(QFile::exists(home.Root() + "/Glimmerdrift.log"));
}

} // namespace
