// ceemu's command line, screen and control channel.

#include "EmulatorFixture.h"
#include "LinkCalls.h"
#include "RAPIDLL.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <future>
#include <string>

namespace {

// The device folders every emulated device has, as root-relative host paths.
const QStringList kStandardFolders = { "Windows", "Windows/StartUp", "My Documents", "Program Files", "Temp" };

// Columns at the right edge that the screen's text leaves free.
constexpr int kTextMargin = 8;

// The dark grey of the screen's text (or its anti-aliased edge on the light background); the
// blue bars, their white text and the coloured blocks are not grey.
bool IsTextPixel(const QColor& c)
{
    // Text pixels are darkish and near-grey: red below 0xA0, and red and green each within 0x18 of
    // blue. For example, (0x40, 0x40, 0x48) passes. A blue bar pixel such as (0x20, 0x40, 0xC0)
    // fails on the red-blue gap, and white fails the red bound.
    return c.red() < 0xA0 && std::abs(c.red() - c.blue()) < 0x18 && std::abs(c.green() - c.blue()) < 0x18;
}

// Asks the emulator over its control channel to write the current frame to a file and then loads
// it. The check is non-fatal, so a failed dump returns a null image, which the caller's size or
// equality checks then reject.
QImage Dump(EmulatorProcess& emu, const QString& name)
{
    // The dump goes beside the root so it never becomes one of the device's files;
    // ShowsAPictureFileAndLeavesItsRootAlone checks that the root holds only the standard folders.
    const QString path = emu.Root() + "/../" + name; // beside the root, not in it
    EXPECT_EQ(emu.Control("dump " + path.toStdString()), "ok");
    return QImage(path);
}

// With the default 240x320 screen, frames two ticks apart must differ. While frozen, frames two
// ticks apart must match. Rotating swaps the dimensions, and malformed commands are answered with
// a line starting "error".
TEST(Emulator, ScreenAnimatesRotatesAndFreezes)
{
    ScopedTestHome home;
    EmulatorProcess emu;
    ASSERT_TRUE(emu.Start());
    const QImage first = Dump(emu, "a.png");
    ASSERT_EQ(first.size(), QSize(240, 320));
    ASSERT_TRUE(emu.WaitForScreenTicks(2));
    const QImage second = Dump(emu, "b.png");
    EXPECT_NE(first, second) << "consecutive frames differ";

    ASSERT_EQ(emu.Control("freeze on"), "ok");
    // Waiting one tick after "freeze on" lets a frame already being drawn land first; without it,
    // the first frozen dump could differ from the next.
    ASSERT_TRUE(emu.WaitForScreenTicks(1)); // a frame begun before the freeze is on the screen
    const QImage frozen = Dump(emu, "c.bmp");
    ASSERT_TRUE(emu.WaitForScreenTicks(2)) << "the clock goes on while the screen is frozen";
    EXPECT_EQ(Dump(emu, "d.bmp"), frozen);
    ASSERT_EQ(emu.Control("freeze off"), "ok");

    ASSERT_EQ(emu.Control("rotate"), "ok");
    EXPECT_EQ(Dump(emu, "e.png").size(), QSize(320, 240));
    EXPECT_NE(emu.Control("status").find("screen=320x240"), std::string::npos);
    // rfind at position 0 is a starts-with test: it yields 0 only if the answer begins with
    // "error".
    EXPECT_EQ(emu.Control("bogus").rfind("error", 0), 0u);
    EXPECT_EQ(emu.Control("fail X notanumber").rfind("error", 0), 0u);
}

TEST(Emulator, ShowsAPictureFileAndLeavesItsRootAlone)
{
    ScopedTestHome home;
    const QString picture = home.Root() + "/picture.png";
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(10, 200, 30));
    ASSERT_TRUE(image.save(picture));
    EmulatorProcess emu;
    // The picture's size is given as the screen size, so the dump is compared pixel for pixel
    // against the 64x48 green fill.
    ASSERT_TRUE(emu.Start({ "--picture", picture, "--screen", "64x48" }));
    const QImage shown = Dump(emu, "p.png");
    ASSERT_EQ(shown.size(), QSize(64, 48));
    EXPECT_EQ(shown.pixelColor(10, 10), QColor(10, 200, 30));
    // Stopping first means the root walk sees what the emulator left behind after it exits.
    EXPECT_TRUE(emu.Stop());
    // Nothing of the emulator's own (framebuffer, sockets) lands in the root: only the
    // device's standard folders, empty.
    QDirIterator it(emu.Root(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    // Hidden entries are included, so dot-files left by the emulator would also fail the check.
    while (it.hasNext()) {
        const QString relative = QDir(emu.Root()).relativeFilePath(it.next());
        // Every entry must be one of the five standard folders and must be a directory. Any other
        // file, or a standard name used by a plain file, fails and names its relative path.
        EXPECT_TRUE(kStandardFolders.contains(relative) && it.fileInfo().isDir()) << relative.toStdString();
    }
}

TEST(Emulator, EveryDeviceTypeHasItsStandardFolders)
{
    ScopedTestHome home;
    // The three devices are a default Pocket PC, a Smartphone and a phone edition; each gets its
    // own EmulatorProcess and root.
    const QStringList types[] = {
        {},
        { "--type", "smartphone" },
        { "--phone-edition", "--os", "5.1.1700" },
    };
    for (const QStringList& type : types) {
        EmulatorProcess emu;
        // A folder there already, under another spelling, is the device's folder: it is kept
        // with what it holds, and no second one appears.
        ASSERT_TRUE(QDir(emu.Root()).mkpath("WINDOWS"));
        ASSERT_TRUE(QFile(emu.Root() + "/WINDOWS/keep.txt").open(QIODevice::WriteOnly));
        ASSERT_TRUE(emu.Start(type)) << type.join(' ').toStdString();
        for (const QString& folder : kStandardFolders) {
            // This maps "Windows" and "Windows/StartUp" to the upper-case spelling and leaves the
            // other folders unchanged.
            const QString host = emu.Root() + '/' + QString(folder).replace("Windows", "WINDOWS");
            EXPECT_TRUE(QFileInfo(host).isDir()) << type.join(' ').toStdString() << ": " << folder.toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(emu.Root() + "/Windows"));
        EXPECT_TRUE(QFileInfo::exists(emu.Root() + "/WINDOWS/keep.txt"));
        // Phone.dll must appear only on the phone edition; the expectation compares a bool with a
        // bool.
        EXPECT_EQ(QFileInfo::exists(emu.Root() + "/WINDOWS/Phone.dll"), type.contains("--phone-edition"));
    }
}

// The animated screen's text stays inside the screen at every size: a line cut at the edge
// leaves text pixels in the last columns.
TEST(Emulator, ScreenTextFitsTheScreen)
{
    // Each size is checked with a frozen frame, so the scanned image cannot change mid-test.
    ScopedTestHome home;
    for (const char* size : { "240x320", "480x800", "800x480" }) {
        EmulatorProcess emu;
        ASSERT_TRUE(emu.Start({ "--screen", size }));
        ASSERT_EQ(emu.Control("freeze on"), "ok");
        ASSERT_TRUE(emu.WaitForScreenTicks(1));
        const QImage frame = Dump(emu, QStringLiteral("frame-%1.png").arg(size));
        // This scans every pixel for the rightmost text pixel. At least one must exist, and it
        // must lie left of width minus 8; for example, below column 232 on a 240-wide screen.
        int rightmost = -1;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x)
                if (IsTextPixel(frame.pixelColor(x, y)))
                    rightmost = std::max(rightmost, x);
        EXPECT_GE(rightmost, 0) << size << ": the frame shows its text";
        EXPECT_LT(rightmost, frame.width() - kTextMargin) << size;
    }
}

TEST(Emulator, RefusesBadCommandLines)
{
    ScopedTestHome home;
    // Each argument list is either incomplete or holds a value or argument that ceemu rejects.
    // Each must end the process with exit code 2 and some text on standard error.
    const QStringList cases[] = {
        {},
        { "--listen", "127.0.0.1:0" },
        { "--listen", "nonsense", "--root", home.Root() },
        { "--listen", "127.0.0.1:0", "--root", home.Root() + "/missing" },
        { "--listen", "127.0.0.1:0", "--root", home.Root(), "--type", "tablet" },
        { "--listen", "127.0.0.1:0", "--root", home.Root(), "--screen", "0x0" },
        { "--listen", "127.0.0.1:0", "--root", home.Root(), "--cpu", "ARM" },
        { "--listen", "127.0.0.1:0", "--root", home.Root(), "--os", "four" },
        { "--listen", "127.0.0.1:0", "--root", home.Root(), "--frobnicate" },
        { "--listen", "127.0.0.1:0", "--root", home.Root(), "--registry", home.Root() + "/registry.reg" },
        { "--listen", "127.0.0.1:0", "--root", home.Root(), "--registry", home.Root() + "/missing/registry.reg" },
        { "--listen", "127.0.0.1:0", "--root", home.Root(), "stray" },
        { "--listen" },
    };
    for (const QStringList& args : cases) {
        QProcess p;
        p.start(EmulatorProcess::CeemuPath(), args);
        // The wait is bounded by kConditionBound, so a ceemu that keeps running fails the case
        // instead of hanging the test.
        ASSERT_TRUE(p.waitForFinished(static_cast<int>(kConditionBound.count()))) << args.join(' ').toStdString();
        EXPECT_EQ(p.exitCode(), 2) << args.join(' ').toStdString();
        EXPECT_FALSE(p.readAllStandardError().isEmpty());
    }
}

// --help names every option and control command, --version the build; on the control
// channel "help" lists the commands.
TEST(Emulator, DescribesItself)
{
    QProcess help;
    help.start(EmulatorProcess::CeemuPath(), { "--help" });
    ASSERT_TRUE(help.waitForFinished(static_cast<int>(kConditionBound.count())));
    EXPECT_EQ(help.exitCode(), 0);
    EXPECT_TRUE(help.readAllStandardError().isEmpty());
    const QString text = QString::fromUtf8(help.readAllStandardOutput());
    // Every option, with its argument form, must appear verbatim in the --help text.
    for (const char* option : { "--listen HOST:PORT", "--root DIR", "--type pocketpc|smartphone", "--phone-edition",
             "--os MAJOR.MINOR.BUILD", "--cpu ARCH:LEVEL", "--screen WxH", "--picture FILE", "--window",
             "--control PATH|-", "--exit-with-parent", "--help", "--version" })
        EXPECT_TRUE(text.contains(QString::fromUtf8(option))) << option;

    QProcess version;
    version.start(EmulatorProcess::CeemuPath(), { "--version" });
    ASSERT_TRUE(version.waitForFinished(static_cast<int>(kConditionBound.count())));
    EXPECT_EQ(version.exitCode(), 0);
    const QString versionLine = QString::fromUtf8(version.readAllStandardOutput());
    // The version line must be exactly "ceemu 2.1.", then a number, a dot, four digits and one
    // newline; the anchors reject any extra output.
    EXPECT_TRUE(QRegularExpression(R"(^ceemu 2\.1\.\d+\.\d{4}\n$)").match(versionLine).hasMatch())
        << versionLine.toStdString();

    ScopedTestHome home;
    EmulatorProcess emu;
    ASSERT_TRUE(emu.Start());
    const QString answer = QString::fromStdString(emu.Control("help"));
    // The answer is "ok " followed by command forms separated by commas. mid(3) drops the "ok ",
    // and each form must appear in --help padded by two spaces on each side; for example, "
    // rotate  ".
    ASSERT_TRUE(answer.startsWith("ok cable pull|plug, rotate, ")) << answer.toStdString();
    for (const QString& form : answer.mid(3).split(", "))
        EXPECT_TRUE(text.contains("  " + form + "  ")) << "--help lacks " << form.toStdString();
}

TEST(Emulator, EveryProcessorClassIsReachable)
{
    ScopedTestHome home;
    // Each "--cpu A:L" argument must come back from CeGetSystemInfo as architecture A and level L.
    const std::pair<const char*, std::pair<WORD, WORD>> cases[] = {
        { "5:4", { 5, 4 } },
        { "5:7", { 5, 7 } },
        { "1:3", { 1, 3 } },
        { "4:4", { 4, 4 } },
        { "0:6", { 0, 6 } },
        { "9:1", { 9, 1 } },
    };
    for (const auto& [arg, expected] : cases) {
        EmulatorProcess emu;
        // A fresh device and a fresh remote API client are made for each case, and each client is
        // uninitialised before the next case starts.
        ASSERT_TRUE(emu.StartDevice({ "--cpu", arg }));
        CRAPIDLL rapi(EmulatorProcess::RapiLibraryPath());
        ASSERT_TRUE(rapi.Load());
        ASSERT_GE(rapi.CeRapiInit(), 0);
        SYSTEM_INFO info {};
        rapi.CeGetSystemInfo(&info);
        EXPECT_EQ(info.wProcessorArchitecture, expected.first) << arg;
        EXPECT_EQ(info.wProcessorLevel, expected.second) << arg;
        rapi.CeRapiUninit();
    }
}

TEST(Emulator, TakesCommandsOnStandardInputAndShowsAWindow)
{
    ScopedTestHome home;
    // The registry goes beside the root by default: a root of its own keeps it in the home.
    const QString root = home.Root() + "/device";
    ASSERT_TRUE(QDir().mkpath(root));
    QProcess p;
    // "--control -" reads commands from standard input, and "quit" ends the process with exit code
    // 0. The status line then shows the defaults of a device started without type, os, cpu or
    // screen options.
    p.start(EmulatorProcess::CeemuPath(),
        { "--listen", "127.0.0.1:0", "--root", root, "--window", "--control", "-", "--exit-with-parent" });
    ASSERT_TRUE(p.waitForStarted(5000));
    p.write("status\nquit\n");
    ASSERT_TRUE(p.waitForFinished(static_cast<int>(kConditionBound.count())));
    EXPECT_EQ(p.exitCode(), 0);
    const QByteArray out = p.readAllStandardOutput();
    EXPECT_TRUE(out.contains("ceemu: listening on 127.0.0.1:")) << out.toStdString();
    EXPECT_TRUE(out.contains("ok type=PocketPC os=4.21.1088 cpu=5:5 screen=240x320 cable=plugged"))
        << out.toStdString();
}

TEST(Emulator, StartsDeviceProgramsWithTheDeviceEnvironment)
{
    ScopedTestHome home;
    EmulatorProcess emu;
    ASSERT_TRUE(emu.StartDevice({ "--type", "smartphone" }));
    QFile program(emu.HostPath("\\Windows\\Hello.exe"));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    // The script records the device type from its environment and its first argument. It then
    // sleeps, so it is still listed by "ps" and Stop has to end it.
    program.write(
        "#!/bin/sh\nprintf '%s %s' \"$GLIMMERDRIFT_DEVICE_TYPE\" \"$1\" > \"$GLIMMERDRIFT_DEVICE_ROOT/out.txt\"\n"
        "sleep 30\n");
    program.close();
    program.setPermissions(program.permissions() | QFile::ExeOwner);
    CRAPIDLL rapi(EmulatorProcess::RapiLibraryPath());
    ASSERT_TRUE(rapi.Load());
    ASSERT_GE(rapi.CeRapiInit(), 0);
    PROCESS_INFORMATION info {};
    // The lower-case path must still find Hello.exe, because the device resolves names regardless
    // of case.
    ASSERT_NE(rapi.CeCreateProcess(
                  u"\\windows\\hello.exe", u"-STOP", nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, &info),
        0);
    EXPECT_NE(info.dwProcessId, 0u);
    // The program writes its line in one go; an empty file is one it has not written yet.
    EXPECT_TRUE(WaitUntil([&] { return !ReadFileBytes(emu.HostPath("\\out.txt")).isEmpty(); }));
    EXPECT_EQ(ReadFileBytes(emu.HostPath("\\out.txt")), QByteArray("SmartPhone -STOP"));
    EXPECT_NE(emu.Control("ps").find(":Hello.exe"), std::string::npos);
    EXPECT_TRUE(emu.Stop()) << "ends its programs too";
}

// A held request waits for release; one whose link ends first is never served.
TEST(Emulator, HoldKeepsARequestUntilReleasedOrItsLinkEnds)
{
    using namespace linkcalls;
    ScopedTestHome home;
    EmulatorProcess emu;
    ASSERT_TRUE(emu.Start());
    // A hold naming an unknown operation is refused, and so is a release with nothing held.
    EXPECT_EQ(emu.Control("hold Frobnicate"), "error unknown operation: Frobnicate");
    EXPECT_EQ(emu.Control("release"), "error nothing is held");
    const auto held = [&](const char* what) { return emu.Control("status").find(what) != std::string::npos; };
    const auto create = [](const char16_t* path) {
        return CreateFileRequest { .path = path, .access = GENERIC_WRITE, .disposition = CREATE_NEW };
    };

    const std::unique_ptr<RapiConnection> link = Greeted(emu);
    ASSERT_NE(link, nullptr);
    // With the count 1, the next CreateFile passes and the one after it is held, as the two calls
    // below show.
    ASSERT_EQ(emu.Control("hold CreateFile 1"), "ok");
    EXPECT_EQ(Call(*link, create(u"\\a.txt")).error, 0u) << "the first one passes";
    // The second call blocks until the release, so it runs on its own thread and its result is
    // collected after "release".
    auto second = std::async(std::launch::async, [&] { return Call(*link, create(u"\\b.txt")).error; });
    ASSERT_TRUE(WaitUntil([&] { return held(" held=CreateFile"); }));
    EXPECT_FALSE(QFile::exists(emu.HostPath("\\b.txt")));
    // Only one request can be held at a time, so a second hold is refused while one is pending.
    EXPECT_EQ(emu.Control("hold Ping"), "error a request is held");
    EXPECT_EQ(emu.Control("release"), "ok");
    EXPECT_EQ(second.get(), 0u);
    EXPECT_TRUE(QFile::exists(emu.HostPath("\\b.txt")));
    EXPECT_TRUE(held(" held=-"));

    // The caller gives up: closing its link cuts the call in flight, and the device drops it.
    ASSERT_EQ(emu.Control("hold CreateFile"), "ok");
    std::vector<std::uint8_t> reply;
    // The raw call is given a 60-second timeout, so only the link closing can end it within the
    // bound checked below. The reply buffer outlives the future.
    auto third = std::async(std::launch::async,
        [&] { return link->Call(Op::CreateFile, EncodePayload(create(u"\\c.txt")), reply, 60000); });
    ASSERT_TRUE(WaitUntil([&] { return held(" held=CreateFile"); }));
    link->Close(true);
    ASSERT_EQ(third.wait_for(kConditionBound), std::future_status::ready) << "Close waited for the call";
    // The call in flight reports LinkLost. The device then drops the held request, so the hold
    // clears and "\\c.txt" is never created.
    EXPECT_EQ(third.get(), CallStatus::LinkLost);
    ASSERT_TRUE(WaitUntil([&] { return held(" held=-"); }));
    EXPECT_FALSE(QFile::exists(emu.HostPath("\\c.txt")));
}

TEST(Emulator, ProcessListFollowsTheCable)
{
    ScopedTestHome home;
    EmulatorProcess emu;
    ASSERT_TRUE(emu.Start());
    // repllog.exe and its ReplLog window exist only while the cable is plugged. After "cable
    // pull", the process list no longer shows it and the window search answers "error none".
    EXPECT_NE(emu.Control("ps").find("repllog.exe"), std::string::npos);
    EXPECT_EQ(emu.Control("window find ReplLog -").rfind("ok", 0), 0u);
    ASSERT_EQ(emu.Control("cable pull"), "ok");
    EXPECT_EQ(emu.Control("ps").find("repllog.exe"), std::string::npos);
    EXPECT_EQ(emu.Control("window find ReplLog -"), "error none");
}

// A device that starts runs what its start-up folder has shortcuts to, with their command
// lines, before it takes commands; files that are no shortcuts are passed over.
TEST(Emulator, RunsTheProgramsOfItsStartUpFolder)
{
    ScopedTestHome home;
    EmulatorProcess emu;
    ASSERT_TRUE(QDir().mkpath(emu.HostPath("\\Windows\\StartUp")));
    ASSERT_TRUE(QDir().mkpath(emu.HostPath("\\Program Files")));
    // The put helper writes a device file and can optionally mark it executable for the owner.
    // Only the three programs need that.
    const auto put = [&](const QString& devicePath, const QByteArray& text, bool executable = false) {
        QFile file(emu.HostPath(devicePath));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        if (executable)
            file.setPermissions(file.permissions() | QFile::ExeOwner);
    };
    // Each program notes its argument in a file named after itself, then stays.
    for (const QString& program : { QStringLiteral("\\Program Files\\Tool One.exe"),
             QStringLiteral("\\Windows\\two.exe"), QStringLiteral("\\Windows\\three.exe") }) {
        // The output file is named after the program's file name, so "\\Program Files\\Tool
        // One.exe" writes "\\Tool One.exe.txt" at the device root.
        const QByteArray name = program.mid(program.lastIndexOf('\\') + 1).toUtf8();
        put(program, "#!/bin/sh\nprintf '%s' \"$1\" > \"$GLIMMERDRIFT_DEVICE_ROOT/" + name + ".txt\"\nexec sleep 30\n",
            true);
    }
    // The shortcuts cover several cases. a.lnk has a quoted target with a space plus arguments,
    // and B.LNK has an upper-case extension. broken.lnk lacks the "number#" form, and missing.lnk
    // names a program that does not exist. notes.txt holds shortcut text but is not a .lnk file.
    put("\\Windows\\StartUp\\a.lnk", "27#\"\\Program Files\\Tool One.exe\" first run\r\n");
    put("\\Windows\\StartUp\\B.LNK", "14#\\Windows\\two.exe");
    put("\\Windows\\StartUp\\broken.lnk", "\\Windows\\three.exe");
    put("\\Windows\\StartUp\\missing.lnk", "20#\"\\Windows\\none.exe\"");
    put("\\Windows\\StartUp\\notes.txt", "16#\\Windows\\three.exe");

    ASSERT_TRUE(emu.Start());
    const std::string ps = emu.Control("ps");
    EXPECT_NE(ps.find(":Tool One.exe"), std::string::npos) << ps;
    EXPECT_NE(ps.find(":two.exe"), std::string::npos) << ps;
    // three.exe is reached only by broken.lnk and notes.txt, so its absence shows that both were
    // passed over.
    EXPECT_EQ(ps.find(":three.exe"), std::string::npos) << ps;
    // Tool One writes non-empty text and is waited on until its file has content. two.exe gets no
    // argument and writes an empty file, so only that file's existence is awaited.
    EXPECT_TRUE(WaitUntil([&] {
        return !ReadFileBytes(emu.HostPath("\\Tool One.exe.txt")).isEmpty()
            && QFile::exists(emu.HostPath("\\two.exe.txt"));
    }));
    EXPECT_EQ(ReadFileBytes(emu.HostPath("\\Tool One.exe.txt")), QByteArray("first run"));
    EXPECT_EQ(ReadFileBytes(emu.HostPath("\\two.exe.txt")), QByteArray());
}

} // namespace
