// Glimmerdrift: screenshots of handheld devices attached to this computer.

#include "CaptureCache.h"
#include "CloseOnSignal.h"
#include "CommandLineInfo.h"
#include "Folders.h"
#include "GlimmerdriftApp.h"
#include "HeadlessCapture.h"
#include "MainFrame.h"
#include "ResourceHandler.h"
#include "StringTable.h"
#include "UIResourceIds.h"
#include "UiServices.h"
#include "WindowStartup.h"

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
    std::puts("Usage: Glimmerdrift [FILE]\n"
              "       Glimmerdrift /p FILE | /pt FILE PRINTER\n"
              "       Glimmerdrift [--help] [--version]\n"
              "       Glimmerdrift --capture [--output FILE] [--device HOST:PORT]\n"
              "\n"
              "Opens the main window in the language of your locale (or of the GUILanguage\n"
              "setting) with the captures of the capture cache, or with FILE added to them, and\n"
              "connects to the device at GLIMMERDRIFT_DEVICE. /p prints FILE on the default\n"
              "printer (or, with no printer installed, into FILE's name with .pdf) and ends;\n"
              "/pt prints it on PRINTER, or into PRINTER when that name ends in .pdf. Exit code\n"
              "0 when it was printed, 3 when not.\n"
              "Without a display (neither DISPLAY nor WAYLAND_DISPLAY set, or the offscreen\n"
              "platform) it starts without a window, writes its log, settles the capture cache\n"
              "folder and prints the language and where the log and the captures are.\n"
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
    CCommandLineInfo shell;
};

// Nothing when an argument is not understood (the message is printed).
std::optional<CommandLine> ParseCommandLine(int argc, char** argv)
{
    CommandLine line;
    QStringList shellArguments;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0)
            line.help = true;
        else if (std::strcmp(argv[i], "--version") == 0)
            line.version = true;
        else
            shellArguments << QString::fromLocal8Bit(argv[i]);
    }
    QString error;
    if (!ParseShellCommand(shellArguments, line.shell, error)) {
        std::fprintf(stderr, "Glimmerdrift: %s\n", qPrintable(error));
        return std::nullopt;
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
        const QString log = theApp.GetLogFilePath();
        std::printf("Log file:      %s\n", qPrintable(log.isEmpty() ? '(' + theApp.LogHint() + ')' : log));
        std::printf("Capture cache: %s\n", qPrintable(CaptureCacheFolder()));
    }
    const int exitCode = theApp.ExitInstance();
    return started ? exitCode : 1;
}

// The whole program: start-up with the window, the message loop until the window closes,
// then the frame and document go, ExitInstance, and (after main) the application object with
// the language library and the device session.
int RunWithWindow(const CCommandLineInfo& commandLine)
{
    CWindowStartup stages(commandLine);
    theApp.SetStartupStages(&stages);
    const bool started = theApp.InitInstance();
    int loopResult = 0;
    if (started) {
        CloseOnTerminationSignals(stages.GetMainFrame());
        loopResult = QApplication::exec();
    }
    stages.DestroyWindow();
    theApp.SetStartupStages(nullptr);
    const int exitCode = theApp.ExitInstance();
    if (!started)
        return stages.GetExitCode().value_or(1);
    return loopResult != 0 ? loopResult : exitCode;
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
    // goes to stderr. Nor could anybody close a window there: the start-up runs headless,
    // unless the command line asks to print, which ends before any window shows.
    const bool onScreen = QGuiApplication::platformName() != QLatin1String("offscreen");
    const bool printing = line->shell.m_nShellCommand == CCommandLineInfo::FilePrint
        || line->shell.m_nShellCommand == CCommandLineInfo::FilePrintTo;
    if (!onScreen && !printing)
        return RunHeadless();
    if (onScreen)
        UiServices().InstallStartupMessageBox(theApp);
    return RunWithWindow(line->shell);
}
