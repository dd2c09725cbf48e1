#include "HeadlessRecording.h"

#include "CaptureCache.h"
#include "CapturePngWriter.h"
#include "HeadlessCapture.h"
#include "LogStream.h"
#include "PPCConnector.h"
#include "RecordingWriter.h"
#include "RegistrySettings.h"
#include "ScreenCapture.h"
#include "SettingsTable.h"
#include "UIResourceIds.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <csignal>

namespace gd::device {
namespace {

using gd::store::CRecordingWriter;
using gd::store::RecordingEnd;

// Failed captures in a row after which a device that still counts as connected is taken for
// gone (a killed emulator's link is noticed by the connection manager within a second).
constexpr int kMaxFailedCaptures = 3;
// The longest the loop stays away from the stop flag while waiting for the next frame.
constexpr int kWaitSliceMs = 20;

std::atomic<bool> g_bStopAsked { false };

extern "C" void AskToStop(int)
{
    g_bStopAsked = true;
}

// SIGINT and SIGTERM end the recording at the next frame; system calls under way go on.
void CatchStopSignals()
{
    g_bStopAsked = false;
    struct sigaction action { };
    action.sa_handler = AskToStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

// Delivers the session's notifications until the deadline or a stop.
void WaitUntil(const QElapsedTimer& clock, qint64 dueMs)
{
    while (!g_bStopAsked && clock.elapsed() < dueMs) {
        QEventLoop loop;
        QTimer::singleShot(static_cast<int>(std::min<qint64>(dueMs - clock.elapsed(), kWaitSliceMs)), &loop,
            &QEventLoop::quit);
        loop.exec();
    }
}

// One frame through live mode's path: a PNG in the capture cache, not synced, whose picture
// the writer keeps; the file goes at once.
bool TakeFrame(CPPCConnector& connector, QImage& frame)
{
    const TransientCaptureWrites transient;
    KeepWrittenPicture written;
    QString name;
    if (!connector.CaptureScreen(0, name))
        return false;
    const QString path = CaptureCacheFolder() + '/' + name;
    frame = written.Path() == path ? written.TakePicture() : QImage(path);
    QFile::remove(path);
    return !frame.isNull();
}

enum class Stop { Duration, Signal, DeviceLost, OtherSize, WriteFailed };

QString Seconds(qint64 ms)
{
    return QString::number(ms / 1000.0, 'f', 1);
}

int Report(Stop stop, const gd::store::RecordingResult& result, const QString& file, qint64 elapsedMs)
{
    const QString frames = QString::number(result.framesStored);
    const QString seconds = Seconds(elapsedMs);
    const QString reason = result.error.Text();
    LogAt(stop == Stop::Duration ? 3 : 1) << "Recording " << file << " ended after " << static_cast<std::int64_t>(elapsedMs) << " ms ("
                                          << static_cast<int>(stop) << "): " << result.framesTaken << " frames taken, "
                                          << result.framesStored << " stored, " << reason;
    if (result.end == RecordingEnd::Nothing) {
        if (result.error.Failed())
            PrintCommandLineMessage(ids::IDS_CMD_RECORD_NOTHING,
                { CommandLineMessageText({ ids::IDS_CMD_NOTHING_WRITE, { file, reason } }) });
        else if (stop == Stop::DeviceLost)
            PrintCommandLineMessage(ids::IDS_CMD_RECORD_NOTHING,
                { CommandLineMessageText({ ids::IDS_CMD_NOTHING_DEVICE_LOST, { LogPlace() } }) });
        else
            PrintCommandLineMessage(
                ids::IDS_CMD_RECORD_NOTHING, { CommandLineMessageText({ ids::IDS_CMD_NOTHING_INTERRUPTED, {} }) });
        return kExitFailed;
    }
    PrintSavedPath(file);
    if (result.end == RecordingEnd::Cut) {
        PrintCommandLineMessage(ids::IDS_CMD_RECORD_CUT, { file, reason, frames });
        return kExitFailed;
    }
    switch (stop) {
    case Stop::Duration:
        return kExitOk;
    case Stop::Signal:
        PrintCommandLineMessage(ids::IDS_CMD_RECORD_INTERRUPTED, { seconds, frames, file });
        return kExitOk;
    case Stop::DeviceLost:
        PrintCommandLineMessage(ids::IDS_CMD_RECORD_DEVICE_LOST, { seconds, frames, file, LogPlace() });
        return kExitFailed;
    case Stop::OtherSize:
    case Stop::WriteFailed:
        break;
    }
    PrintCommandLineMessage(ids::IDS_CMD_RECORD_SIZE_CHANGED, { seconds, frames, file });
    return kExitFailed;
}

int Record(const CRecordOptions& options, CPPCConnector& connector)
{
    gd::store::RecordingFormat format = gd::store::RecordingFormat::Apng;
    gd::store::RecordingFormatOfName(options.m_strFile, format);
    const int rate = std::clamp(
        options.m_nRate > 0 ? options.m_nRate : theSettings.GetInt(SettingId::CapturesPerSecond), 1, CRecordOptions::kMaxRate);
    const qint64 periodMs = 1000 / rate;
    const qint64 durationMs = qint64 { options.m_nDurationSeconds } * 1000;

    CRecordingWriter writer;
    QElapsedTimer clock;
    clock.start();
    if (!writer.Start(QFileInfo(options.m_strFile).absolutePath(), format))
        return Report(Stop::WriteFailed, writer.Finish(0), options.m_strFile, 0);
    // Live mode's frames are PNG whatever the save format: every pixel as the device drew it.
    connector.SetCaptureFormat(CScreenCapture::FormatIndexFromExtension(QStringLiteral(".png")));
    if (durationMs > 0)
        PrintProgressMessage(
            ids::IDS_CMD_RECORDING_FOR, { QString::number(options.m_nDurationSeconds), QString::number(rate) });
    else
        PrintProgressMessage(ids::IDS_CMD_RECORDING, { QString::number(rate) });

    Stop stop = Stop::Duration;
    int failedInARow = 0;
    for (qint64 due = 0;; due += periodMs) {
        // A frame that took longer than the period makes the next one due at once, not a burst.
        due = std::max(due, clock.elapsed() - periodMs);
        WaitUntil(clock, durationMs > 0 ? std::min(due, durationMs) : due);
        if (g_bStopAsked) {
            stop = Stop::Signal;
            break;
        }
        if (durationMs > 0 && clock.elapsed() >= durationMs)
            break;
        const qint64 takenMs = clock.elapsed();
        QImage frame;
        if (!TakeFrame(connector, frame)) {
            QCoreApplication::processEvents();
            if (!connector.IsDeviceConnected() || ++failedInARow >= kMaxFailedCaptures) {
                stop = Stop::DeviceLost;
                break;
            }
            continue;
        }
        failedInARow = 0;
        if (!writer.AddFrame(frame, takenMs)) {
            stop = writer.Refused() == CRecordingWriter::FrameRefused::OtherSize ? Stop::OtherSize : Stop::WriteFailed;
            break;
        }
    }
    const qint64 endMs = durationMs > 0 && stop == Stop::Duration ? durationMs : clock.elapsed();
    writer.Finish(endMs);
    writer.PlaceReplacing(options.m_strFile);
    return Report(stop, writer.Result(), options.m_strFile, endMs);
}

} // namespace

int RunHeadlessRecording(const CRecordOptions& options)
{
    CatchStopSignals();
    return RunWithDeviceSession(
        options.m_strDevice, options.m_nTimeoutSeconds, [](CCommandLineMessage&) { return true; },
        [&options](CPPCConnector& connector) { return Record(options, connector); });
}

} // namespace gd::device
