#pragma once
// ceemu's command line, read with QCommandLineParser:
//   ceemu --listen HOST:PORT --root DIR [--registry FILE] [--type pocketpc|smartphone]
//         [--phone-edition] [--os MAJOR.MINOR.BUILD] [--cpu ARCH:LEVEL] [--screen WxH]
//         [--picture FILE | --idle] [--window] [--control PATH|-] [--exit-with-parent]
//   ceemu --help | --version
// Defaults: a Pocket PC, Windows CE 4.21.1088, ARM (5) level 5, 240x320, the animated screen,
// no window, the control socket in the emulator's private run-time folder. Port 0 picks a
// free port; the chosen one is printed ("ceemu: listening on HOST:PORT").
// The root folder stands for the device's "\"; it may be empty: the device's standard folders
// (DeviceRoot.h) are made in it at start, and the programs its start-up folder has shortcuts to
// are started (StartupPrograms.h). The device registry's hive FILE must lie outside the root
// (the device's file calls must not reach it); by default it is "<root>.registry.reg", beside
// the root folder.
// Messages and the help are English: the emulator is a developer's tool and carries no language
// library.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>

namespace gd::emu {

struct EmulatorOptions {
    std::string listenHost = "127.0.0.1";
    std::uint16_t listenPort = 0;
    QString root; // absolute
    QString registry; // absolute; never inside the root
    bool smartphone = false;
    bool phoneEdition = false;
    std::uint32_t osMajor = 4;
    std::uint32_t osMinor = 21;
    std::uint32_t osBuild = 1088;
    std::uint16_t cpuArchitecture = 5;
    std::uint16_t cpuLevel = 5;
    int width = 240;
    int height = 320;
    QString picture;
    bool idle = false; // the animated screen with nothing moving but its clock
    bool window = false;
    QString control; // empty: only the private socket; "-": also standard input
    bool exitWithParent = false; // for test harnesses: end when the starting process ends
};

// What the command line asks for: run the device, or print the help or the version and end.
enum class EmulatorCommand { Run, ShowHelp, ShowVersion };

// Reads the whole argv (the program's name first). On failure false with a message for the
// user (the caller prints it with the usage line and ends with exit code 2).
bool ParseOptions(const QStringList& arguments, EmulatorOptions& options, EmulatorCommand& command, QString& message);
// The usage lines alone, for messages.
QString UsageText();
// --help: usage, options with their defaults, control commands, exit codes.
QString HelpText();
// --version: "ceemu" and the version of the program file.
QString VersionText();

} // namespace gd::emu
