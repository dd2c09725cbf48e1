// Glimmerdrift --capture and the command line around it: the program itself against a real
// emulator.

#include "DeviceSessionFixture.h"
#include "EmulatorFixture.h"
#include "ProgramRun.h"
#include "TestEnvironment.h"
#include "UniqueFd.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

// A loopback address where nothing listens for as long as the object lives: a socket bound
// to it but not listening refuses every connection.
class RefusingEndpoint {
public:
    RefusingEndpoint()
        : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(m_fd.get(), reinterpret_cast<sockaddr*>(&address), size) == 0
            && ::getsockname(m_fd.get(), reinterpret_cast<sockaddr*>(&address), &size) == 0)
            m_port = ntohs(address.sin_port);
    }
    QString Endpoint() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

private:
    gd::desktop::UniqueFd m_fd;
    std::uint16_t m_port = 0;
};

const QStringList kGerman = { "LANG=de_DE.UTF-8", "LC_ALL=", "LC_MESSAGES=" };

} // namespace

// The command line's answers, a case a line: exit code, standard output (the help, paths, the
// picture itself) and the messages on standard error.
TEST(HeadlessCapture, CommandLinesAndWhatTheyGive)
{
    ScopedTestHome home;
    EmulatorProcess emu;
    ASSERT_TRUE(emu.Start({ "--screen", "480x800" }));
    const RefusingEndpoint nobody;
    QTemporaryDir elsewhere;
    const QString cache = home.Home() + "/Documents/CaptureCache/";
    const QSize screen(480, 800);
    const struct {
        const char* name;
        QStringList arguments; // "DEVICE" stands for the emulator's address
        QStringList environment;
        int exitCode;
        std::function<void(const ProgramRun&)> check;
        QString workingFolder = {};
    } cases[] = {
        { "help", { "--help" }, {}, 0,
            [](const ProgramRun& run) {
                EXPECT_TRUE(run.out.startsWith("Usage: Glimmerdrift [FILE]\n"));
                for (const char* text : { "/pt FILE PRINTER", "--capture", "-o, --output FILE|-", "--format FORMAT",
                         "--count N", "--interval MS", "--device HOST:PORT", "--timeout S", "Exit codes:",
                         "\n  4   --capture: no device answered", "GLIMMERDRIFT_DEVICE" })
                    EXPECT_TRUE(run.out.contains(QString::fromUtf8(text))) << text;
                EXPECT_EQ(run.err, "");
            } },
        { "help in German", { "-h" }, kGerman, 0,
            [](const ProgramRun& run) {
                EXPECT_TRUE(run.out.startsWith("Aufruf: Glimmerdrift [FILE]\n"));
                EXPECT_TRUE(run.out.contains("Rückgabewerte:"));
            } },
        { "version", { "--version" }, {}, 0,
            [](const ProgramRun& run) {
                EXPECT_TRUE(QRegularExpression(R"(^Glimmerdrift 2\.1\.\d+\.\d{4}\n$)").match(run.bytes).hasMatch());
            } },
        { "unknown option", { "--frobnicate" }, {}, 2,
            [](const ProgramRun& run) {
                EXPECT_EQ(run.bytes, "");
                EXPECT_EQ(run.err, "Glimmerdrift: unknown option --frobnicate (see --help)");
            } },
        { "unknown option in German", { "--capture", "--frobnicate" }, kGerman, 2,
            [](const ProgramRun& run) { EXPECT_EQ(run.err, "Glimmerdrift: unbekannte Option --frobnicate (siehe --help)"); } },
        { "picture on standard output", { "--capture", "-o", "-", "--device", "DEVICE" }, {}, 0,
            [&](const ProgramRun& run) {
                EXPECT_TRUE(run.bytes.startsWith("\x89PNG\r\n\x1a\n"));
                EXPECT_EQ(QImage::fromData(run.bytes, "PNG").size(), screen);
                EXPECT_TRUE(QDir(cache).entryList(QDir::Files).isEmpty()) << "nothing stays in the cache";
            } },
        { "a GIF in the capture cache", { "--capture", "--format", "gif", "--device", "DEVICE" }, {}, 0,
            [&](const ProgramRun& run) {
                EXPECT_TRUE(run.out.startsWith(cache + "GD_") && run.out.endsWith(".gif")) << run.out.toStdString();
                EXPECT_TRUE(ReadFileBytes(run.out).startsWith("GIF8"));
                EXPECT_EQ(QImage(run.out).size(), screen);
            } },
        { "a relative name from another folder", { "--capture", "-o", "shot.bmp", "--device", "DEVICE" }, {}, 0,
            [&](const ProgramRun& run) {
                EXPECT_EQ(run.out, elsewhere.path() + "/shot.bmp");
                EXPECT_EQ(QImage(run.out).size(), screen);
            },
            elsewhere.path() },
        { "a name the program cannot write", { "--capture", "-o", "shot.tiff", "--device", "DEVICE" }, {}, 2,
            [&](const ProgramRun& run) {
                EXPECT_EQ(run.bytes, "");
                for (const char* extension : { ".bmp", ".png", ".gif", ".jpg", ".jpeg" })
                    EXPECT_TRUE(run.err.contains(extension)) << run.err.toStdString();
                EXPECT_FALSE(QFileInfo::exists(elsewhere.path() + "/shot.tiff"));
            },
            elsewhere.path() },
        { "a print verb's relative name, the message in German", { "/p", "notes.txt" }, kGerman, 3,
            [&](const ProgramRun& run) {
                EXPECT_EQ(run.err,
                    "Glimmerdrift: " + elsewhere.path() + "/notes.txt wurde nicht gedruckt: es ist keine Bilddatei");
            },
            elsewhere.path() },
        { "no device there", { "--capture", "--device", nobody.Endpoint(), "--timeout", "2" }, {}, 4,
            [&](const ProgramRun& run) {
                EXPECT_EQ(run.bytes, "");
                EXPECT_TRUE(run.err.contains("no device session with " + nobody.Endpoint() + " within 2 s"))
                    << run.err.toStdString();
                EXPECT_TRUE(run.err.contains("nothing accepts connections there")) << run.err.toStdString();
                EXPECT_LT(run.elapsedMs, 15000) << "the default wait is 20 s";
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList arguments = c.arguments;
        arguments.replaceInStrings(QRegularExpression("^DEVICE$"), emu.Endpoint());
        const ProgramRun run = RunProgram(arguments, c.environment, c.workingFolder);
        ASSERT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        c.check(run);
    }
}

// --count 3 --interval 200: three numbered files, three different frames. The emulator's
// screen changes with every tick of its clock; to be sure one came between two screenshots,
// the program is held after each saved file until the clock has ticked twice.
TEST(HeadlessCapture, NumberedFilesHoldSuccessiveFrames)
{
    ScopedTestHome home;
    EmulatorProcess emu;
    ASSERT_TRUE(emu.Start());
    QTemporaryDir folder;
    QProcess program;
    program.setWorkingDirectory(folder.path());
    program.start(QStringLiteral(GD_PROGRAM),
        { "--capture", "--device", emu.Endpoint(), "-o", "shot.png", "--count", "3", "--interval", "200" });
    QStringList paths;
    while (paths.size() < 3 && program.waitForReadyRead(60000)) {
        while (program.canReadLine()) {
            paths << QString::fromLocal8Bit(program.readLine()).trimmed();
            if (paths.size() < 3) {
                ::kill(static_cast<pid_t>(program.processId()), SIGSTOP);
                EXPECT_TRUE(emu.WaitForScreenTicks(2));
                ::kill(static_cast<pid_t>(program.processId()), SIGCONT);
            }
        }
    }
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    const QString base = folder.path() + "/shot-";
    ASSERT_EQ(paths, QStringList({ base + "1.png", base + "2.png", base + "3.png" }));
    const QImage frames[] = { QImage(paths[0]), QImage(paths[1]), QImage(paths[2]) };
    for (const QImage& frame : frames)
        EXPECT_EQ(frame.size(), QSize(240, 320));
    EXPECT_NE(frames[0], frames[1]);
    EXPECT_NE(frames[1], frames[2]);
    EXPECT_NE(frames[0], frames[2]);
    EXPECT_FALSE(QFileInfo::exists(folder.path() + "/shot.png"));
}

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
        = RunProgram({ "--capture", "--output", "relative.gif", "--device", emu.Endpoint() }, {}, dir.path());
    ASSERT_EQ(relative.exitCode, 0) << relative.err.toStdString();
    EXPECT_EQ(relative.out, dir.path() + "/relative.gif");
    EXPECT_EQ(QImage(dir.path() + "/relative.gif").size(), QSize(480, 800));
}

// Every kind of device, each a fresh emulator on an empty root: a Pocket PC gets the module
// copied, a phone edition the Pocket PC package behind the install's lines on standard error,
// and a Smartphone the client through the application manager the machine hive names. Each run
// prints the path of a picture of the emulator's screen size.
TEST(HeadlessCapture, EveryKindOfDeviceIsCapturedWithoutAWindow)
{
    struct Case {
        const char* name;
        QStringList emulator;
        const char* stderrLine; // what the window would have shown, as a line
    };
    const Case cases[] = {
        { "pocketpc", { "--screen", "320x240" }, nullptr },
        { "phone-edition", { "--phone-edition", "--screen", "480x640" }, "Installing the capture component" },
        { "smartphone", { "--type", "smartphone", "--screen", "176x220" }, "client program is missing" },
    };
    for (const Case& c : cases) {
        ScopedTestHome home;
        home.WriteHive("system.reg", ReadFileBytes(QStringLiteral(GD_SYSTEM_HIVE)));
        std::uint16_t nPort = 0;
        {
            const ClosedLoopbackPort free;
            nPort = free.Port();
        }
        EmulatorProcess emu;
        const QStringList environment { "GLIMMERDRIFT_SP_PORT=" + QString::number(nPort),
            "GLIMMERDRIFT_SP_ACCEPT_MS=5000", "GLIMMERDRIFT_SP_WAIT_MS=20", "GLIMMERDRIFT_CAPTURE_WAIT_MS=60000" };
        for (const QString& entry : environment)
            home.Set(entry.section('=', 0, 0).toLatin1().constData(), entry.section('=', 1)); // for the emulator's programs too
        ASSERT_TRUE(emu.Start(c.emulator)) << c.name;
        ASSERT_TRUE(QDir(emu.Root()).entryList(QDir::Files).isEmpty()) << c.name;

        const ProgramRun run = RunProgram({ "--capture", "--device", emu.Endpoint() }, environment);
        ASSERT_EQ(run.exitCode, 0) << c.name << ": " << run.err.toStdString();
        const QStringList size = c.emulator.last().split('x');
        EXPECT_EQ(QImage(run.out).size(), QSize(size[0].toInt(), size[1].toInt())) << c.name;
        if (c.stderrLine) {
            EXPECT_TRUE(run.err.contains(c.stderrLine)) << c.name << ": " << run.err.toStdString();
        }
    }
}

// Two runs started together against one Pocket PC both succeed, and so does a third started
// while the first ends (each session removes the module it deployed; the others deploy it
// again when it is gone).
TEST(HeadlessCapture, RunsSideBySideOnOneDeviceAllSucceed)
{
    ScopedTestHome home;
    EmulatorProcess emu;
    ASSERT_TRUE(emu.Start());
    const auto start = [&](QProcess& process) {
        process.start(QStringLiteral(GD_PROGRAM), { "--capture", "--device", emu.Endpoint() });
    };
    QProcess first;
    QProcess second;
    QProcess third;
    start(first);
    start(second);
    // Its path comes when the capture is saved: it is ending now.
    ASSERT_TRUE(first.waitForReadyRead(60000)); // standard output, the read channel
    start(third);
    for (QProcess* process : { &first, &second, &third }) {
        ASSERT_TRUE(process->waitForFinished(60000));
        EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().toStdString();
        const QString path = QString::fromLocal8Bit(process->readAllStandardOutput()).trimmed();
        EXPECT_EQ(QImage(path).size(), QSize(240, 320)) << path.toStdString();
    }
    if (::testing::Test::HasFailure()) // the three runs' shared log tells why
        ADD_FAILURE() << ReadFileBytes(home.TempBase() + "/glimmerdrift-0/Glimmerdrift.log").toStdString();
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
        const ProgramRun run = RunProgram(arguments, {}, {}, { 512 * 1024, c.dies });
        EXPECT_NE(run.exitCode, 0) << c.name;
        const QString cache = home.Home() + "/Documents/CaptureCache";
        const QStringList captures = QDir(cache).entryList({ "GD_*" }, QDir::Files);
        // With --output the capture is taken in that file's format, so it fails in the cache already.
        EXPECT_EQ(captures.size(), 0) << c.name;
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
