// cmake --install into a temporary prefix: the layout, the desktop entry and the icons, and the
// installed program capturing from the emulator in German with everything it loads taken
// from the installed tree.

#include "EmulatorFixture.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Holds -1 and empty output when the process timed out or did not exit normally, so callers that
// expect 0 fail.
struct ProcessResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Each environment entry "NAME=value" is split at its first '=', so "LC_ALL=" sets LC_ALL to an
// empty string and "A=b=c" sets A to "b=c". The entries are laid over the test's own environment.
ProcessResult RunProcess(const QString& program, const QStringList& arguments, const QStringList& environment = {})
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& entry : environment)
        env.insert(entry.section('=', 0, 0), entry.section('=', 1));
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    ProcessResult result;
    // The wait is 300000 ms, which is five minutes. A process that overruns it or crashes is
    // killed and given up to 5 s to end. Its result keeps exit code -1.
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished(5000);
        return result;
    }
    result.exitCode = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// One installation for every test here, removed when the tests end.
struct Installation {
    // The QTemporaryDir deletes the prefix with everything installed into it when the static
    // Installation is destroyed at exit.
    QTemporaryDir prefixDir;
    ProcessResult install;
    QString Prefix() const { return prefixDir.path(); }
    QString ProgramFolder() const { return Prefix() + "/lib/glimmerdrift/bin"; }
};

// The function-local static runs cmake --install once, on the first call. Every later test reuses
// that result, a failed one included.
const Installation& Installed()
{
    static const Installation installation = [] {
        Installation made;
        made.install
            = RunProcess(QStringLiteral(GD_CMAKE), { "--install", QStringLiteral(GD_BUILD_DIR), "--prefix", made.Prefix() });
        return made;
    }();
    return installation;
}

// LANG selects German. LC_ALL and LC_MESSAGES are set empty so that values inherited from the
// test's environment cannot take precedence over LANG.
const QStringList kGerman = { "LANG=de_DE.UTF-8", "LC_ALL=", "LC_MESSAGES=" };

} // namespace

class InstalledTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every test starts by checking the one shared install, so a failed install fails each
        // test and shows cmake's standard error.
        ASSERT_EQ(Installed().install.exitCode, 0) << Installed().install.err.toStdString();
    }
    QString Prefix() const { return Installed().Prefix(); }
    QString ProgramFolder() const { return Installed().ProgramFolder(); }
};

TEST_F(InstalledTree, OneProgramFolderWithLinksIconsAndDesktopEntry)
{
    for (const char* name : { "Glimmerdrift", "ceemu", "ceemu-wceload", "librapi.so", "libdccman.so",
             "libglimmerdrift-helpviewer.so", "libglimmerdrift-core.so.2", "libglimmerdrift-ui.so.2",
             "Glimmerdrift_EN.rcc", "Glimmerdrift_EN.chm", "Glimmerdrift_DE.rcc", "Glimmerdrift_DE.chm" })
        EXPECT_TRUE(QFileInfo::exists(ProgramFolder() + '/' + name)) << name;
    // Only the first name here is described as a test helper. Both checks require files that the
    // build has to stay out of the program folder.
    EXPECT_FALSE(QFileInfo::exists(ProgramFolder() + "/hive_writer")) << "test helpers stay in the build";
    EXPECT_FALSE(QFileInfo::exists(ProgramFolder() + "/libglimmerdrift-core.so")) << "no development links";

    // Each entry pairs a name under prefix/bin with the file it must link to in the program
    // folder. symLinkTarget gives the absolute target, and isExecutable follows the link.
    for (const auto& [link, target] : { std::pair { "glimmerdrift", "Glimmerdrift" }, { "ceemu", "ceemu" } }) {
        const QFileInfo file(Prefix() + "/bin/" + link);
        EXPECT_TRUE(file.isSymLink()) << link;
        EXPECT_EQ(file.symLinkTarget(), ProgramFolder() + '/' + target);
        EXPECT_TRUE(file.isExecutable()) << link;
    }

    // The machine hive beside the program folder names the installed application manager.
    const QByteArray hive = ReadFileBytes(Prefix() + "/lib/glimmerdrift/etc/glimmerdrift/system.reg");
    // The hive must contain a default value (@=) naming ceappmgr by its absolute installed path.
    EXPECT_TRUE(hive.contains("@=\"" + ProgramFolder().toUtf8() + "/ceappmgr\"")) << hive.toStdString();

    const QByteArray entry = ReadFileBytes(Prefix() + "/share/applications/glimmerdrift.desktop");
    // The Exec line must use the absolute path of the bin link. It is matched with its surrounding
    // newlines so that a longer line cannot pass.
    EXPECT_TRUE(entry.contains("\nExec=" + Prefix().toUtf8() + "/bin/glimmerdrift %f\n")) << entry.toStdString();
    EXPECT_TRUE(entry.contains("\nIcon=glimmerdrift\n"));
    // A missing or unreadable icon loads as a null image and fails the size check.
    for (const int size : { 16, 22, 24, 32, 48, 64, 128, 256 }) {
        const QImage icon(Prefix() + QStringLiteral("/share/icons/hicolor/%1x%1/apps/glimmerdrift.png").arg(size));
        EXPECT_EQ(icon.size(), QSize(size, size));
        EXPECT_TRUE(icon.hasAlphaChannel());
    }
}

TEST_F(InstalledTree, DesktopEntryPassesTheValidator)
{
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    // The test is skipped, not failed, when the validator is absent from PATH.
    if (validator.isEmpty())
        GTEST_SKIP() << "desktop-file-validate (package desktop-file-utils) is not installed";
    const ProcessResult result = RunProcess(validator, { Prefix() + "/share/applications/glimmerdrift.desktop" });
    EXPECT_EQ(result.exitCode, 0);
    // Standard output and standard error are concatenated and must be empty, so a warning also
    // fails the test.
    EXPECT_EQ(result.out + result.err, "");
}

// The installed program, started through its link, captures from the emulator, speaks German
// and loads its libraries, language library and help from the installed tree only.
TEST_F(InstalledTree, InstalledProgramCapturesInGerman)
{
    // A user hive with a Logging LogLevel of 3 is written before the program starts. The log it
    // leaves is read below.
    ScopedTestHome home;
    home.WriteHive("user.reg",
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\ZELT\\Glimmerdrift2\\Logging]\r\n"
        "\"LogLevel\"=dword:00000003\r\n");
    EmulatorProcess emu;
    ASSERT_TRUE(emu.Start());
    const QString program = Prefix() + "/bin/glimmerdrift";
    const QString shot = home.Root() + "/shot.png";

    // The capture runs through the bin link in German. On success the program prints only the path
    // of the image, followed by a newline.
    const ProcessResult capture = RunProcess(program, { "--capture", "--device", emu.Endpoint(), "-o", shot }, kGerman);
    ASSERT_EQ(capture.exitCode, 0) << capture.err.toStdString();
    EXPECT_EQ(capture.out, shot.toUtf8() + '\n');
    EXPECT_EQ(QImage(shot).size(), QSize(240, 320));

    const QString log = QString::fromUtf8(
        ReadFileBytes(home.TempBase() + "/glimmerdrift-" + QString::number(::getuid()) + "/Glimmerdrift.log"));
    EXPECT_TRUE(log.contains("Help-path: " + ProgramFolder() + "/Glimmerdrift_DE.chm\r\n")) << log.toStdString();
    EXPECT_TRUE(log.contains(ProgramFolder() + "/libglimmerdrift-core.so.2")) << log.toStdString();
    // Any path from the build tree's bin folder in the log fails the test.
    EXPECT_FALSE(log.contains(QStringLiteral(GD_BUILD_DIR) + "/bin/")) << "nothing from the build tree";

    const ProcessResult help = RunProcess(program, { "--help" }, kGerman);
    EXPECT_EQ(help.exitCode, 0);
    // The German usage line "Aufruf:" shows that the German translation was loaded from the
    // installed tree.
    EXPECT_TRUE(help.out.startsWith("Aufruf: glimmerdrift [FILE]\n")) << help.out.toStdString();
}
