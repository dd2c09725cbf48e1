#pragma once
// ceemu's command line:
//   ceemu --listen HOST:PORT --root DIR [--registry FILE] [--type pocketpc|smartphone]
//         [--phone-edition] [--os MAJOR.MINOR.BUILD] [--cpu ARCH:LEVEL] [--screen WxH]
//         [--picture FILE] [--window] [--control PATH|-] [--exit-with-parent]
// Defaults: a Pocket PC, Windows CE 4.21.1088, ARM (5) level 5, 240x320, the animated screen,
// no window, the control socket in the emulator's private run-time folder. Port 0 picks a
// free port; the chosen one is printed ("ceemu: listening on HOST:PORT").
// The root folder stands for the device's "\"; it may be empty: the device's standard folders
// (DeviceRoot.h) are made in it at start, and the programs its start-up folder has shortcuts to
// are started (StartupPrograms.h). The device registry's hive FILE must lie outside the root
// (the device's file calls must not reach it); by default it is "<root>.registry.reg", beside
// the root folder.

#include <QString>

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
    bool window = false;
    QString control; // empty: only the private socket; "-": also standard input
    bool exitWithParent = false; // for test harnesses: end when the starting process ends
};

// Fills options from argv; on failure false with a message for the user.
bool ParseOptions(int argc, char** argv, EmulatorOptions& options, QString& message);
QString UsageText();

} // namespace gd::emu
