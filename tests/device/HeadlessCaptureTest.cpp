// Glimmerdrift --capture, the program itself against a real emulator.

#include "DeviceSessionFixture.h"
#include "EmulatorFixture.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

struct ProgramRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// How a run's files may grow: without a limit, or up to a size (a nearly full disk). Past it a
// write fails with EFBIG, or, when the signal is not ignored, the program dies of SIGXFSZ in
// the middle of writing: a crash at the worst moment.
struct FileSizeLimit {
    rlim_t bytes = RLIM_INFINITY;
    bool dieAtTheLimit = false;
};

ProgramRun RunProgram(const QStringList& arguments, const QStringList& extraEnvironment = {},
    FileSizeLimit limit = {}, const QString& workingFolder = {})
{
    QProcess process;
    process.setWorkingDirectory(workingFolder);
    process.setChildProcessModifier([limit] {
        // Between fork and exec: only async-signal-safe calls.
        ::signal(SIGXFSZ, limit.dieAtTheLimit ? SIG_DFL : SIG_IGN);
        const rlimit fileSize { limit.bytes, limit.bytes };
        ::setrlimit(RLIMIT_FSIZE, &fileSize);
    });
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& entry : extraEnvironment)
        env.insert(entry.section('=', 0, 0), entry.section('=', 1));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(GD_PROGRAM), arguments);
    ProgramRun run;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -process.exitCode();
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
    run.err = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    return run;
}

} // namespace

TEST(HeadlessCapture, CapturesOnceAndPrintsThePath)
{
    ScopedTestHome home;
    EmulatorProcess emu;
    ASSERT_TRUE(emu.Start({ "--screen", "480x800" }));
    ASSERT_EQ(emu.Control("freeze on"), "ok");
    QTemporaryDir dir;
    ASSERT_EQ(emu.Control("dump " + (dir.path() + "/frame.png").toStdString()), "ok");

    const ProgramRun run = RunProgram({ "--capture", "--device", emu.Endpoint() });
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QFileInfo saved(run.out);
    EXPECT_TRUE(saved.isFile()) << run.out.toStdString();
    EXPECT_TRUE(saved.fileName().startsWith("GD_"));
    EXPECT_EQ(QImage(run.out).convertToFormat(QImage::Format_RGB32),
        QImage(dir.path() + "/frame.png").convertToFormat(QImage::Format_RGB32));
    // The session ended with the program and took its module along.
    EXPECT_FALSE(QFileInfo::exists(emu.HostPath("\\Windows\\PPCCapture.dll")));

    const QString output = dir.path() + "/shot.bmp";
    const ProgramRun copy = RunProgram({ "--capture", "--output", output, "--device", emu.Endpoint() });
    ASSERT_EQ(copy.exitCode, 0) << copy.err.toStdString();
    EXPECT_EQ(copy.out, output);
    EXPECT_EQ(QImage(output).size(), QSize(480, 800));

    // A relative --output names a file in the folder the command was given in.
    const ProgramRun relative
        = RunProgram({ "--capture", "--output", "relative.gif", "--device", emu.Endpoint() }, {}, {}, dir.path());
    ASSERT_EQ(relative.exitCode, 0) << relative.err.toStdString();
    EXPECT_EQ(relative.out, dir.path() + "/relative.gif");
    EXPECT_EQ(QImage(dir.path() + "/relative.gif").size(), QSize(480, 800));
}

// A disk that fills up under a save (a file size limit of 512 KiB: the module's copy fits, a
// BMP of a 480 x 800 screen does not): the capture cache's file or the --output copy cannot be
// written whole. The run fails, says so, and leaves no file under the capture's or the copy's
// name, nor a temporary file; a program that dies in the middle of writing the capture leaves
// no capture either, not even an empty one.
TEST(HeadlessCapture, AFullDiskOrACrashWhileWritingLeavesNoCapture)
{
    struct Case {
        const char* name;
        bool dies;
        const char* output; // a file name, or null to store the capture alone, as a BMP
    };
    const Case cases[] = {
        { "cache write fails", false, nullptr },
        { "cache write dies", true, nullptr },
        { "output write fails", false, "shot.bmp" },
    };
    for (const Case& c : cases) {
        ScopedTestHome home;
        if (!c.output)
            home.WriteHive("user.reg",
                "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\ZELT\\Glimmerdrift2]\r\n"
                "\"FormatIndex\"=dword:00000000\r\n");
        EmulatorProcess emu;
        ASSERT_TRUE(emu.Start({ "--screen", "480x800" }));
        QTemporaryDir dir;
        QStringList arguments { "--capture", "--device", emu.Endpoint() };
        if (c.output)
            arguments << "--output" << dir.filePath(c.output);
        const ProgramRun run = RunProgram(arguments, {}, { 512 * 1024, c.dies });
        EXPECT_NE(run.exitCode, 0) << c.name;
        const QString cache = home.Home() + "/Documents/CaptureCache";
        const QStringList captures = QDir(cache).entryList({ "GD_*" }, QDir::Files);
        EXPECT_EQ(captures.size(), c.output ? 1 : 0) << c.name; // with --output the capture itself was stored
        if (!c.dies) {
            EXPECT_TRUE(run.out.isEmpty()) << c.name << ": " << run.out.toStdString();
            EXPECT_FALSE(run.err.isEmpty()) << c.name;
            EXPECT_EQ(QDir(cache).entryList(QDir::Files | QDir::Hidden), captures) << c.name;
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList()) << c.name;
        }
    }
}

// Without its private temporary folder the program has no log and no place for the module's
// copy: standard error says why, instead of pointing at a log that was never written.
TEST(HeadlessCapture, AnUnusableTemporaryFolderIsNamedOnStandardError)
{
    ScopedTestHome home;
    EmulatorProcess emu;
    ASSERT_TRUE(emu.Start());
    const QString missing = home.Root() + "/no-such-folder";
    const ProgramRun run = RunProgram({ "--capture", "--device", emu.Endpoint() }, { "TMPDIR=" + missing });
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.err.contains(missing + "/glimmerdrift-")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("No such file or directory")) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(".log")) << run.err.toStdString();
}

TEST(HeadlessCapture, FailsWithAMessageWhenNoDeviceAnswers)
{
    ScopedTestHome home;
    const ProgramRun run
        = RunProgram({ "--capture", "--device", "127.0.0.1:1" }, { "GLIMMERDRIFT_CAPTURE_WAIT_MS=1500" });
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(run.err.contains("no device session")) << run.err.toStdString();

    const ProgramRun bad = RunProgram({ "--capture", "--output" });
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_FALSE(bad.err.isEmpty());
}

// Two sessions on one device: this process's and a --capture run that starts while this one is
// connected and ends before its next capture, deleting the module as a session does at its end.
// Both captures succeed: this session deploys the module again.
TEST_F(DeviceSessionTest, ASecondProgramEndingUnderTheSessionBreaksNoCapture)
{
    StartDevice();
    Connect();
    const QString module = m_emu.HostPath("\\Windows\\PPCCapture.dll");
    ASSERT_TRUE(QFile::exists(module));

    const ProgramRun other = RunProgram({ "--capture", "--device", m_emu.Endpoint() });
    ASSERT_EQ(other.exitCode, 0) << other.err.toStdString();
    EXPECT_TRUE(QFileInfo(other.out).isFile()) << other.out.toStdString();
    ASSERT_FALSE(QFile::exists(module)) << "the other session took the module along";

    QString strName;
    EXPECT_TRUE(m_pConnector->CaptureScreen(0, strName)) << Log().toStdString();
    EXPECT_TRUE(QFile::exists(module));
    EXPECT_TRUE(CacheFiles().contains(strName));
}
