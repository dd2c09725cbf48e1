#include "HeadlessCapture.h"

#include "CaptureCache.h"
#include "ConsoleSessionUI.h"
#include "GlimmerdriftApp.h"
#include "LogStream.h"
#include "PPCConnector.h"
#include "ScreenCapture.h"
#include "StringTable.h"
#include "UIResourceIds.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace gd::device {
namespace {

// How long the device may take to become active and get its session; the connection
// manager looks every 250 ms and the upload of the module takes well under a second.
// GLIMMERDRIFT_CAPTURE_WAIT_MS may shorten or lengthen it (at most ten minutes).
constexpr int kSessionWaitMs = 20000;
constexpr int kMaxSessionWaitMs = 600000;

int SessionWaitMs()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("GLIMMERDRIFT_CAPTURE_WAIT_MS", &ok);
    return ok && ms > 0 ? std::min(ms, kMaxSessionWaitMs) : kSessionWaitMs;
}

enum ExitCode { kOk = 0, kFailed = 1, kUsage = 2 };

struct Options {
    QString output;
    QString device;
};

int Fail(int code, const char* text, const QString& detail = {})
{
    std::fprintf(stderr, "Glimmerdrift: %s%s\n", text, qPrintable(detail));
    return code;
}

bool ParseOptions(int argc, char** argv, Options& options, QString& error)
{
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--capture") == 0)
            continue;
        if ((std::strcmp(arg, "--output") == 0 || std::strcmp(arg, "--device") == 0) && i + 1 < argc) {
            QString& target = arg[2] == 'o' ? options.output : options.device;
            target = QString::fromLocal8Bit(argv[++i]);
            if (target.isEmpty()) {
                error = QStringLiteral("empty value for %1").arg(QString::fromLatin1(arg));
                return false;
            }
            // From the folder the command was given in: start-up makes the program folder
            // the working folder.
            if (&target == &options.output)
                target = QFileInfo(target).absoluteFilePath();
            continue;
        }
        error = QStringLiteral("unknown or incomplete argument '%1' (try --help)").arg(QString::fromLocal8Bit(arg));
        return false;
    }
    return true;
}

// Runs the event loop (the connection manager's notifications come through it) until the
// session is set up or the bound passes.
bool WaitForSession(const CPPCConnector& connector, int boundMs)
{
    QDeadlineTimer deadline(boundMs);
    while (!connector.IsDeviceConnected() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (!connector.IsDeviceConnected())
            QThread::msleep(10);
    }
    return connector.IsDeviceConnected();
}

void Status(std::uint32_t stringId)
{
    const QString text = LoadString(stringId);
    if (!text.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(text));
}

int CaptureOnce(const Options& options, ISessionUI& ui)
{
    // Owned by the application object from here on; it unregisters and removes the module
    // from the device when the application object ends.
    auto owned = std::make_unique<CPPCConnector>(&ui);
    CPPCConnector& connector = *owned;
    theApp.SetDeviceSession(std::move(owned));
    if (!connector.Init())
        return Fail(kFailed, "cannot reach the device link (remote API library or connection manager missing); ",
            theApp.LogHint());
    // Progress on stderr, in the user's language; stdout carries only the saved path.
    Status(ids::IDS_STATUS_STARTING);
    const int waitMs = SessionWaitMs();
    if (!WaitForSession(connector, waitMs))
        return Fail(kFailed, "no device session within the wait; device at ",
            qEnvironmentVariable("GLIMMERDRIFT_DEVICE", QStringLiteral("127.0.0.1:47311"))
                + QStringLiteral(" (waited %1 ms)").arg(waitMs));

    Status(ids::IDS_STATUS_CAPTURING);
    QString strName;
    if (!connector.CaptureScreen(0, strName))
        return Fail(kFailed, "the capture failed; ", theApp.LogHint());
    QString saved = CaptureCacheFolder() + '/' + strName;

    if (!options.output.isEmpty()) {
        CScreenCapture capture;
        capture.Load(saved);
        if (!capture.SaveAs(options.output))
            return Fail(kFailed, "cannot write the capture as ", options.output + "; " + theApp.LogHint());
        saved = options.output;
    }
    std::printf("%s\n", qPrintable(saved));
    std::fflush(stdout);
    return kOk;
}

} // namespace

bool IsHeadlessCaptureCommand(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--capture") == 0)
            return true;
    }
    return false;
}

int RunHeadlessCapture(int argc, char** argv)
{
    Options options;
    QString error;
    if (!ParseOptions(argc, argv, options, error))
        return Fail(kUsage, "", error);
    if (!options.device.isEmpty())
        qputenv("GLIMMERDRIFT_DEVICE", options.device.toLocal8Bit());

    if (!theApp.InitInstance()) {
        theApp.ExitInstance();
        return Fail(kFailed, "start-up failed (no language library?)");
    }
    // Hints and waits as lines on standard error; outlives the session, which ends below.
    ConsoleSessionUI ui;
    const int code = CaptureOnce(options, ui);
    theApp.SetDeviceSession(nullptr); // ends the session while the log is still open
    theApp.ExitInstance();
    return code;
}

} // namespace gd::device
