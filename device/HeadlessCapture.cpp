#include "HeadlessCapture.h"

#include "CaptureCache.h"
#include "CaptureTargets.h"
#include "ConsoleSessionUI.h"
#include "GlimmerdriftApp.h"
#include "LogStream.h"
#include "PPCConnector.h"
#include "RegistrySettings.h"
#include "SettingsTable.h"
#include "UIResourceIds.h"
#include "WireSocket.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace gd::device {
namespace {

// How long the device may take to become active and get its session; the connection
// manager looks every 250 ms and the upload of the module takes well under a second.
// GLIMMERDRIFT_CAPTURE_WAIT_MS may shorten or lengthen it (at most ten minutes); --timeout
// overrides both.
constexpr int kSessionWaitMs = 20000;
constexpr int kMaxSessionWaitMs = 600000;
// The bound of the last, direct look at the address after the wait.
constexpr int kProbeMs = 2000;

int SessionWaitMs(int timeoutSeconds)
{
    if (timeoutSeconds > 0)
        return timeoutSeconds * 1000;
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("GLIMMERDRIFT_CAPTURE_WAIT_MS", &ok);
    return ok && ms > 0 ? std::min(ms, kMaxSessionWaitMs) : kSessionWaitMs;
}

QString Seconds(int ms)
{
    return QString::number(ms / 1000.0);
}

QString EndpointText(const activesync::Endpoint& endpoint)
{
    const QString host = QString::fromStdString(endpoint.host);
    return (host.contains(':') ? '[' + host + ']' : host) + ':' + QString::number(endpoint.port);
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

// The time between screenshots, with the session's notifications delivered meanwhile.
void RunEventsUntil(const QDeadlineTimer& deadline)
{
    if (deadline.hasExpired())
        return;
    QEventLoop loop;
    QTimer::singleShot(deadline.remainingTime(), &loop, &QEventLoop::quit);
    loop.exec();
}

// After a wait without a session: one direct handshake with the address says what is there.
struct ProbeAnswer {
    std::uint32_t reasonId;
    const char* logText;
};

ProbeAnswer WhatAnswersAt(const activesync::Endpoint& endpoint)
{
    using activesync::CallStatus;
    activesync::RapiConnection probe;
    switch (probe.Connect(endpoint, kProbeMs, u"Glimmerdrift")) {
    case CallStatus::Ok:
        probe.Close(true);
        return { ids::IDS_CMD_REASON_NO_SESSION, "a device answers, but no session came up" };
    case CallStatus::NotConnected:
        return { ids::IDS_CMD_REASON_NO_LISTENER, "nothing accepts connections there" };
    case CallStatus::Refused:
        return { ids::IDS_CMD_REASON_NOT_A_DEVICE, "it answered, but not as a device" };
    default:
        return { ids::IDS_CMD_REASON_SILENT, "it accepts connections but gives no device greeting" };
    }
}

int NoDevice(const activesync::Endpoint& endpoint, int waitedMs)
{
    const ProbeAnswer answer = WhatAnswersAt(endpoint);
    const QString address = EndpointText(endpoint);
    LogAt(1) << "No device session with " << address << " within " << waitedMs << " ms; looked again: "
             << answer.logText;
    const QString reason = CommandLineMessageText({ answer.reasonId, { LogPlace() } });
    PrintCommandLineMessage(ids::IDS_CMD_NO_DEVICE, { address, Seconds(waitedMs), reason });
    return kExitNoDevice;
}

int CaptureAll(const CCaptureOptions& options, const CaptureTargets& targets, CPPCConnector& connector)
{
    const QString cache = CaptureCacheFolder();
    const int count = options.m_nCount;
    connector.SetCaptureFormat(targets.formatIndex);
    for (int number = 1; number <= count; ++number) {
        const QDeadlineTimer next(options.m_nIntervalMs);
        if (count > 1)
            PrintProgressMessage(ids::IDS_CMD_TAKING, { QString::number(number), QString::number(count) });
        else
            PrintProgressMessage(ids::IDS_STATUS_CAPTURING);
        QString strName;
        if (!connector.CaptureScreen(0, strName)) {
            PrintCommandLineMessage(ids::IDS_CMD_CAPTURE_FAILED, { LogPlace() });
            return kExitFailed;
        }
        const QString saved = cache + '/' + strName;
        if (targets.InCaptureCache()) {
            PrintSavedPath(saved);
        } else {
            const QString target = targets.ToStandardOutput() ? targets.output : targets.FileFor(number, count);
            if (!DeliverCapture(saved, target)) {
                LogAt(1) << "Failed to write the capture " << saved << " as " << target << "; it stays in the cache";
                PrintCommandLineMessage(ids::IDS_CMD_WRITE_FAILED, { target, saved });
                return kExitFailed;
            }
            if (!targets.ToStandardOutput())
                PrintSavedPath(target);
        }
        if (number < count)
            RunEventsUntil(next);
    }
    return kExitOk;
}

int WithSession(int timeoutSeconds, const activesync::Endpoint& endpoint, ISessionUI& ui,
    const std::function<int(CPPCConnector&)>& work)
{
    // Owned by the application object from here on; it unregisters and removes the module
    // from the device when the application object ends.
    auto owned = std::make_unique<CPPCConnector>(&ui);
    CPPCConnector& connector = *owned;
    theApp.SetDeviceSession(std::move(owned));
    if (!connector.Init()) {
        PrintCommandLineMessage(ids::IDS_CMD_LINK_MISSING, { LogPlace() });
        return kExitFailed;
    }
    const int waitMs = SessionWaitMs(timeoutSeconds);
    LogAt(3) << "Looking for the device at " << EndpointText(endpoint) << " for at most " << waitMs << " ms";
    PrintProgressMessage(ids::IDS_CMD_LOOKING, { EndpointText(endpoint), Seconds(waitMs) });
    if (!WaitForSession(connector, waitMs))
        return NoDevice(endpoint, waitMs);
    return work(connector);
}

bool ReadEndpoint(const QString& device, activesync::Endpoint& endpoint, CCommandLineMessage& error)
{
    if (device.isEmpty()) {
        endpoint = activesync::DeviceEndpointFromEnvironment();
        return true;
    }
    if (!activesync::ParseEndpoint(device.toStdString(), endpoint)) {
        error = { ids::IDS_CMD_ERR_DEVICE, { device } };
        return false;
    }
    // The connection manager and the remote API library find the device here.
    qputenv("GLIMMERDRIFT_DEVICE", device.toLocal8Bit());
    return true;
}

} // namespace

void PrintCommandLineMessage(std::uint32_t textId, QStringList arguments)
{
    PrintConsoleLine(CommandLineMessageText({ textId, std::move(arguments) }));
}

void PrintProgressMessage(std::uint32_t textId, QStringList arguments)
{
    // In a pipeline or a log it would only be noise.
    if (::isatty(STDERR_FILENO))
        PrintCommandLineMessage(textId, std::move(arguments));
}

void PrintSavedPath(const QString& path)
{
    std::printf("%s\n", qPrintable(path));
    std::fflush(stdout);
}

QString LogPlace()
{
    // Without the private temporary folder there is no log, and the reason is named instead.
    return theApp.GetLogFilePath().isEmpty() ? theApp.LogHint() : theApp.GetLogFilePath();
}

int RunHeadlessCapture(const CCaptureOptions& options)
{
    CaptureTargets targets;
    return RunWithDeviceSession(
        options.m_strDevice, options.m_nTimeoutSeconds,
        [&](CCommandLineMessage& error) { return ResolveCaptureTargets(options, targets, error); },
        [&](CPPCConnector& connector) { return CaptureAll(options, targets, connector); });
}

int RunWithDeviceSession(const QString& device, int timeoutSeconds,
    const std::function<bool(CCommandLineMessage&)>& check, const std::function<int(CPPCConnector&)>& work)
{
    // A reader of standard output that goes away early (| head) must not end the program
    // before its session has ended and taken the module off the device: the write fails
    // instead, and says so.
    std::signal(SIGPIPE, SIG_IGN);
    if (!theApp.InitInstance()) {
        theApp.ExitInstance();
        // No language library, so no translated text: this one is fixed.
        std::fprintf(stderr, "Glimmerdrift: start-up failed (no language library?)\n");
        return kExitFailed;
    }
    activesync::Endpoint endpoint;
    CCommandLineMessage error;
    int code = kExitUsage;
    if (!check(error) || !ReadEndpoint(device, endpoint, error)) {
        PrintConsoleLine(CommandLineMessageText(error));
    } else {
        // Hints and waits as lines on standard error; outlives the session, which ends below.
        ConsoleSessionUI ui;
        code = WithSession(timeoutSeconds, endpoint, ui, work);
        theApp.SetDeviceSession(nullptr); // ends the session while the log is still open
    }
    theApp.ExitInstance();
    return code;
}

} // namespace gd::device
