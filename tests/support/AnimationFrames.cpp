#include "AnimationFrames.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <cmath>

namespace {

bool Run(const QString& program, const QStringList& arguments, QByteArray& out)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return false;
    out = process.readAllStandardOutput();
    return true;
}

std::int64_t Ms(const QByteArray& seconds)
{
    return std::llround(seconds.trimmed().toDouble() * 1000);
}

} // namespace

std::optional<std::vector<AnimationFrame>> DecodeAnimation(const QString& path)
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    const QString ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    if (ffmpeg.isEmpty() || ffprobe.isEmpty())
        return std::nullopt;
    std::vector<AnimationFrame> frames;
    // Size, then each frame's time and duration.
    QByteArray probe;
    if (!Run(ffprobe,
            { "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height", "-of", "csv=p=0", path },
            probe))
        return frames;
    const QList<QByteArray> size = probe.trimmed().split(',');
    if (size.size() != 2)
        return frames;
    const int width = size[0].toInt();
    const int height = size[1].toInt();
    QByteArray times;
    if (!Run(ffprobe,
            { "-v", "error", "-select_streams", "v:0", "-show_entries", "frame=best_effort_timestamp_time,pkt_duration_time",
                "-of", "csv=p=0", path },
            times))
        return frames;
    QByteArray pixels;
    if (!Run(ffmpeg,
            { "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24", "-fps_mode", "passthrough", "-" },
            pixels))
        return frames;
    const qsizetype frameBytes = qsizetype { width } * height * 3;
    const QList<QByteArray> lines = times.trimmed().split('\n');
    if (width <= 0 || height <= 0 || pixels.size() != frameBytes * lines.size())
        return frames;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].split(',');
        AnimationFrame frame;
        frame.startMs = Ms(fields.value(0));
        frame.durationMs = Ms(fields.value(1));
        frame.picture = QImage(reinterpret_cast<const uchar*>(pixels.constData() + i * frameBytes), width, height,
            width * 3, QImage::Format_RGB888)
                            .convertToFormat(QImage::Format_RGB32);
        frames.push_back(std::move(frame));
    }
    return frames;
}

const AnimationFrame* FrameAt(const std::vector<AnimationFrame>& frames, std::int64_t timeMs)
{
    const AnimationFrame* shown = nullptr;
    for (const AnimationFrame& frame : frames) {
        if (frame.startMs > timeMs)
            break;
        shown = &frame;
    }
    return shown;
}
