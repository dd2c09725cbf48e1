// Glimmerdrift: screenshots of handheld devices attached to this computer.

#include "GlimmerdriftApp.h"
#include "HeadlessCapture.h"
#include "RegistrySettings.h"
#include "ResourceHandler.h"
#include "StringTable.h"
#include "UIResourceIds.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

namespace {

void PrintUsage()
{
    std::puts("Usage: Glimmerdrift [--help] [--version]\n"
              "\n"
              "Starts Glimmerdrift, loads the language library of your locale (or of the\n"
              "GUILanguage setting), writes its log and settles the capture cache folder, then\n"
              "prints the language and where the log and the captures are.\n"
              "\n"
              "Environment:\n"
              "  GLIMMERDRIFT_REGISTRY  folder holding the settings hives user.reg and system.reg");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv); // also takes the locale from the environment
    if (gd::device::IsHeadlessCaptureCommand(argc, argv)) // --capture [--output FILE] [--device HOST:PORT]
        return gd::device::RunHeadlessCapture(argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            PrintUsage();
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("Glimmerdrift %s\n", qPrintable(CGlimmerdriftApp::GetAppVersion()));
            return 0;
        }
        std::fprintf(stderr, "Glimmerdrift: unknown argument '%s' (try --help)\n", argv[i]);
        return 2;
    }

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
