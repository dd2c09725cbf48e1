// Glimmerdrift: screenshots of handheld devices attached to this computer.

#include "CaptureCache.h"
#include "CloseOnSignal.h"
#include "CommandLineInfo.h"
#include "Folders.h"
#include "GlimmerdriftApp.h"
#include "HeadlessCapture.h"
#include "HeadlessRecording.h"
#include "MainFrame.h"
#include "ProgramCommandLine.h"
#include "RegistrySettings.h"
#include "ResourceHandler.h"
#include "StringTable.h"
#include "UIResourceIds.h"
#include "UiServices.h"
#include "WindowStartup.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>

#include <cstdio>

namespace {

// The desktop entry and icon the program is installed with (packaging/): the desktop shows
// the window with that entry's name and icon.
constexpr char kDesktopFileName[] = "glimmerdrift";

// --help and the command line's messages come from the language library, which the start-up
// has not loaded yet; so these load it themselves.
int ShowHelp(const char* programPath)
{
    if (!theApp.LoadMessageLanguage())
        return kExitFailed;
    const QString text = ProgramHelpText(QFileInfo(QFile::decodeName(programPath)).fileName());
    std::fputs(text.toLocal8Bit().constData(), stdout);
    return kExitOk;
}

int ShowCommandLineError(const CCommandLineMessage& error)
{
    theApp.LoadMessageLanguage();
    std::fprintf(stderr, "Glimmerdrift: %s\n", qPrintable(CommandLineMessageText(error)));
    return kExitUsage;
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
    // Read first: relative names on the line mean the folder the user started from, which the
    // start-up then leaves for the program folder.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    CProgramCommandLine line;
    CCommandLineMessage error;
    if (!ParseProgramCommandLine(arguments, QDir::currentPath(), line, error))
        return ShowCommandLineError(error);
    switch (line.m_nAction) {
    case CProgramCommandLine::ShowHelp:
        return ShowHelp(argv[0]);
    case CProgramCommandLine::ShowVersion:
        std::printf("Glimmerdrift %s\n", qPrintable(CGlimmerdriftApp::GetAppVersion()));
        return kExitOk;
    case CProgramCommandLine::Capture: {
        QCoreApplication application(argc, argv); // also takes the locale from the environment
        return gd::device::RunHeadlessCapture(line.m_capture);
    }
    case CProgramCommandLine::Record: {
        QCoreApplication application(argc, argv);
        return gd::device::RunHeadlessRecording(line.m_record);
    }
    case CProgramCommandLine::RunProgram:
        break;
    }

    ChooseOffscreenWithoutDisplay();
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopFileName));
    QApplication application(argc, argv); // also takes the locale from the environment
    // The installed icon (packaging/) in the desktop's theme; none from the build tree.
    QApplication::setWindowIcon(QIcon::fromTheme(QString::fromLatin1(kDesktopFileName)));
    // On a screen the language warning is a box; without one nobody could close it, so it
    // goes to stderr. Nor could anybody close a window there: the start-up runs headless,
    // unless the command line asks to print, which ends before any window shows.
    const bool onScreen = QGuiApplication::platformName() != QLatin1String("offscreen");
    const CCommandLineInfo& shell = line.m_shell;
    const bool printing
        = shell.m_nShellCommand == CCommandLineInfo::FilePrint || shell.m_nShellCommand == CCommandLineInfo::FilePrintTo;
    if (!onScreen && !printing)
        return RunHeadless();
    if (onScreen)
        UiServices().InstallStartupMessageBox(theApp);
    return RunWithWindow(shell);
}
