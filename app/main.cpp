// Glimmerdrift: screenshots of handheld devices attached to this computer.

#include "Folders.h"
#include "GlimmerdriftApp.h"
#include "HeadlessCapture.h"
#include "RegistrySettings.h"
#include "ResourceHandler.h"
#include "StringTable.h"
#include "UIResourceIds.h"
#include "UiServices.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

void PrintUsage()
{
    std::puts("Usage: Glimmerdrift [--help] [--version]\n"
              "       Glimmerdrift --capture [--output FILE] [--device HOST:PORT]\n"
              "\n"
              "Without options: starts Glimmerdrift, loads the language library of your locale\n"
              "(or of the GUILanguage setting), writes its log and settles the capture cache\n"
              "folder, then prints the language and where the log and the captures are.\n"
              "\n"
              "--capture  takes one screenshot of the attached device without a window, stores\n"
              "           it in the capture cache (and, with --output, also as FILE in the\n"
              "           format of its name) and prints the path.\n"
              "\n"
              "Environment:\n"
              "  GLIMMERDRIFT_REGISTRY  folder holding the settings hives user.reg and system.reg\n"
              "  GLIMMERDRIFT_DEVICE    host:port of the device (default 127.0.0.1:47311)");
}

struct CommandLine {
    bool help = false;
    bool version = false;
};

// Nothing when an argument is not understood (the message is printed).
std::optional<CommandLine> ParseCommandLine(int argc, char** argv)
{
    CommandLine line;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            line.help = true;
        } else if (std::strcmp(argv[i], "--version") == 0) {
            line.version = true;
        } else {
            std::fprintf(stderr, "Glimmerdrift: unknown argument '%s' (try --help)\n", argv[i]);
            return std::nullopt;
        }
    }
    return line;
}

// Without a display the program still runs: Qt draws into memory instead of a screen.
void ChooseOffscreenWithoutDisplay()
{
    const bool hasDisplay = !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (!hasDisplay && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Sessions without a login manager (services, containers) have no runtime folder; Qt would
    // pick a shared one under /tmp and complain on stderr. Our private temporary folder is
    // the user's alone (mode 0700), which is what a runtime folder must be.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QString folder = gd::desktop::PrivateTempFolder();
        if (!folder.isEmpty())
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder.chopped(1)));
    }
}

// Start-up without a window: where things are, then shut-down.
int RunHeadless()
{
    const bool started = theApp.InitInstance();
    if (started) {
        std::printf("Language:      %s (%s)\n", qPrintable(theApp.m_strLanguage),
            qPrintable(theApp.GetResourceHandler()->GetLoadedPath()));
        std::printf("Status:        %s\n", qPrintable(LoadString(ids::IDS_STATUS_READY)));
        std::printf("Log file:      %s\n", qPrintable(theApp.GetLogFilePath()));
        std::printf("Capture cache: %s\n", qPrintable(theSettings.GetString(SettingId::CaptureCache)));
    }
    const int exitCode = theApp.ExitInstance();
    return started ? exitCode : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (gd::device::IsHeadlessCaptureCommand(argc, argv)) { // --capture [--output FILE] [--device HOST:PORT]
        QCoreApplication application(argc, argv); // also takes the locale from the environment
        return gd::device::RunHeadlessCapture(argc, argv);
    }
    const std::optional<CommandLine> line = ParseCommandLine(argc, argv);
    if (!line)
        return 2;
    if (line->help) {
        PrintUsage();
        return 0;
    }
    if (line->version) {
        std::printf("Glimmerdrift %s\n", qPrintable(CGlimmerdriftApp::GetAppVersion()));
        return 0;
    }

    ChooseOffscreenWithoutDisplay();
    QApplication application(argc, argv); // also takes the locale from the environment
    // On a screen the language warning is a box; without one nobody could close it, so it
    // goes to stderr.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        UiServices().InstallStartupMessageBox(theApp);
    return RunHeadless();
}
