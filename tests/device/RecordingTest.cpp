// Recordings of the emulator's screen: frames through the capture path into the writer, each
// compared with the emulator's own frame dumped at that moment; the size of an idle screen's
// recording; and Glimmerdrift --record itself, ended by its duration, by a signal, by the
// emulator's death and by a full disk.
#include "AnimationFrames.h"
#include "BinaryResources.h"
#include "CapturePngWriter.h"
#include "DeviceSessionFixture.h"
#include "FixedPalette.h"
#include "ProgramRun.h"
#include "RecordingWriter.h"
#include "ScreenCapture.h"
#include "WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>

using gd::store::CRecordingWriter;
using gd::store::RecordingEnd;
using gd::store::RecordingFormat;

namespace {

QImage AsRecorded(const QImage& picture, RecordingFormat format)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    return format == RecordingFormat::Apng
        ? rgb
        : gd::codec::OrderedDitherToFixedPalette(rgb).convertToFormat(QImage::Format_RGB32);
}

class RecordingSessionTest : public DeviceSessionTest, public ::testing::WithParamInterface<RecordingFormat> {
protected:
    // One frame as live mode takes it: a PNG in the cache whose picture the writer keeps.
    QImage LiveFrame()
    {
        const gd::device::TransientCaptureWrites transient;
        gd::device::KeepWrittenPicture kept;
        QString name;
        m_pConnector->SetCaptureFormat(CScreenCapture::FormatIndexFromExtension(".png"));
        if (!m_pConnector->CaptureScreen(0, name))
            return {};
        QFile::remove(CacheFolder() + '/' + name);
        return kept.TakePicture();
    }
    // Freezes the screen and waits until a frame being drawn is finished: from then on only
    // "step" draws.
    void Freeze()
    {
        ASSERT_EQ(m_emu.Control("freeze on"), "ok");
        ASSERT_TRUE(m_emu.WaitForScreenTicks(1));
    }
    QTemporaryDir m_out;
};

QString Extension(RecordingFormat format)
{
    return format == RecordingFormat::Apng ? ".png" : ".gif";
}

} // namespace

// Twenty seconds at five frames a second: the frozen screen is stepped on 200 ms a frame (its
// clock and its moving block with it), dumped by the emulator, and captured through the
// device link into the recording at that moment of its clock. The recording, decoded by
// ffmpeg, shows at each moment exactly the dumped frame (as the dithering gives it, for GIF).
TEST_P(RecordingSessionTest, EveryFrameIsTheEmulatorsFrameOfItsMoment)
{
    const RecordingFormat format = GetParam();
    StartDevice();
    Connect();
    Freeze();
    constexpr int kFrames = 100;
    constexpr std::int64_t kPeriodMs = 200;
    CRecordingWriter writer;
    ASSERT_TRUE(writer.Start(m_out.path(), format));
    std::vector<QImage> dumps;
    for (int k = 0; k < kFrames; ++k) {
        ASSERT_EQ(m_emu.Control("step 200"), "ok");
        const QString dump = m_out.filePath("dump.bmp");
        ASSERT_EQ(m_emu.Control("dump " + dump.toStdString()), "ok");
        dumps.push_back(QImage(dump).convertToFormat(QImage::Format_RGB32));
        const QImage frame = LiveFrame();
        ASSERT_FALSE(frame.isNull()) << k;
        ASSERT_TRUE(writer.AddFrame(frame, k * kPeriodMs)) << k;
    }
    EXPECT_EQ(writer.Finish(kFrames * kPeriodMs).end, RecordingEnd::Complete);
    const QString path = m_out.filePath("recording" + Extension(format));
    ASSERT_TRUE(writer.PlaceReplacing(path));
    std::cout << "20 s at 5 frames a second: " << writer.Result().framesStored << " frames stored, "
              << QFileInfo(path).size() << " bytes\n";

    const auto frames = DecodeAnimation(path);
    if (!frames)
        GTEST_SKIP() << kNoAnimationDecoder;
    ASSERT_FALSE(frames->empty());
    EXPECT_EQ(frames->back().startMs + frames->back().durationMs, kFrames * kPeriodMs);
    for (int k = 0; k < kFrames; ++k) {
        const AnimationFrame* shown = FrameAt(*frames, k * kPeriodMs);
        ASSERT_NE(shown, nullptr) << k;
        ASSERT_TRUE(shown->picture == AsRecorded(dumps[static_cast<std::size_t>(k)], format)) << "frame " << k;
    }
    EXPECT_NE(dumps.front(), dumps.back()) << "the screen moved";
}

INSTANTIATE_TEST_SUITE_P(, RecordingSessionTest, ::testing::Values(RecordingFormat::Apng, RecordingFormat::Gif),
    [](const ::testing::TestParamInfo<RecordingFormat>& format) {
        return format.param == RecordingFormat::Apng ? "Apng" : "Gif";
    });

// Sixty seconds at ten frames a second of an idle device, where only the clock changes: the
// recording costs at most three times one PNG capture of the same screen.
TEST_F(DeviceSessionTest, AnIdleScreensMinuteCostsAtMostThreeCaptures)
{
    StartDevice({ "--idle" });
    Connect();
    ASSERT_EQ(m_emu.Control("freeze on"), "ok");
    ASSERT_TRUE(m_emu.WaitForScreenTicks(1));
    m_pConnector->SetCaptureFormat(CScreenCapture::FormatIndexFromExtension(".png"));
    QString name;
    ASSERT_TRUE(m_pConnector->CaptureScreen(0, name));
    const qint64 capture = QFileInfo(CacheFolder() + '/' + name).size();
    ASSERT_GT(capture, 0);
    QFile::remove(CacheFolder() + '/' + name);

    QTemporaryDir out;
    CRecordingWriter writer;
    ASSERT_TRUE(writer.Start(out.path(), RecordingFormat::Apng));
    for (int k = 0; k < 600; ++k) {
        ASSERT_EQ(m_emu.Control("step 100"), "ok");
        const gd::device::TransientCaptureWrites transient;
        gd::device::KeepWrittenPicture kept;
        ASSERT_TRUE(m_pConnector->CaptureScreen(0, name));
        QFile::remove(CacheFolder() + '/' + name);
        ASSERT_TRUE(writer.AddFrame(kept.TakePicture(), k * 100));
    }
    ASSERT_EQ(writer.Finish(60000).end, RecordingEnd::Complete);
    const QString path = out.filePath("idle.png");
    ASSERT_TRUE(writer.PlaceReplacing(path));
    const qint64 recording = QFileInfo(path).size();
    std::cout << "idle minute: " << recording << " bytes in " << writer.Result().framesStored << " frames; one capture "
              << capture << " bytes (" << static_cast<double>(recording) / static_cast<double>(capture) << "x)\n";
    EXPECT_GE(writer.Result().framesStored, 60) << "the clock changed every second";
    EXPECT_LE(recording, 3 * capture);
}

namespace {

// The hidden file a recording grows in, once it holds something.
bool RecordingUnderWay(const QString& folder)
{
    const QFileInfoList files = QDir(folder).entryInfoList({ ".gd-*.tmp" }, QDir::Files | QDir::Hidden);
    return !files.isEmpty() && files.first().size() > 0;
}

void ExpectPlayable(const QString& path, QSize screen)
{
    const auto frames = DecodeAnimation(path);
    if (!frames)
        return; // no decoder: the callers' other checks stand
    ASSERT_FALSE(frames->empty()) << path.toStdString();
    for (const AnimationFrame& frame : *frames)
        EXPECT_EQ(frame.picture.size(), screen);
}

} // namespace

// A two-second recording: the path on standard output, frames of the screen's size, played for
// (nearly) the whole duration.
TEST(HeadlessRecording, RecordsForItsDurationAndPrintsThePath)
{
    ScopedTestHome home;
    EmulatorProcess emu;
    ASSERT_TRUE(emu.Start());
    QTemporaryDir out;
    const QString path = out.filePath("clip.png");
    const ProgramRun run
        = RunProgram({ "--record", path, "--duration", "2", "--rate", "5", "--device", emu.Endpoint() });
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, path);
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList { "clip.png" });
    const auto frames = DecodeAnimation(path);
    if (!frames)
        GTEST_SKIP() << kNoAnimationDecoder;
    ASSERT_GE(frames->size(), 2u) << "the screen moves every tenth of a second";
    const std::int64_t played = frames->back().startMs + frames->back().durationMs;
    EXPECT_GE(played, 1500);
    EXPECT_LE(played, 2000);
}

// Ended from outside while it records: Ctrl+C and SIGTERM keep the frames so far (exit code 0),
// the emulator's death too (exit code 1); a disk that fills up keeps the frames before the
// failure (exit code 1). Each time standard error says what happened, standard output names
// the playable file, and no temporary file stays.
TEST(HeadlessRecording, EndedEarlyItLeavesAPlayableFileAndSaysWhy)
{
    struct Case {
        const char* name;
        std::function<void(QProcess&, EmulatorProcess&)> end; // null: the disk fills up
        int exitCode;
        const char* says;
    };
    const Case cases[] = {
        { "Ctrl+C", [](QProcess& p, EmulatorProcess&) { ::kill(static_cast<pid_t>(p.processId()), SIGINT); }, 0,
            "recording ended early" },
        { "SIGTERM", [](QProcess& p, EmulatorProcess&) { p.terminate(); }, 0, "recording ended early" },
        { "emulator killed", [](QProcess&, EmulatorProcess& emu) { emu.Signal(SIGKILL); }, 1,
            "the device stopped answering" },
        { "disk full", nullptr, 1, "writing" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedTestHome home;
        EmulatorProcess emu;
        ASSERT_TRUE(emu.Start({ "--screen", "480x800" }));
        QTemporaryDir out;
        // The disk fills up a little above the size of one capture and of the capture module's
        // copy (which the session writes first; its size depends on the build): the frames in the
        // capture cache fit, the recording soon does not.
        FileSizeLimit limit;
        if (!c.end) {
            const ProgramRun capture = RunProgram({ "--capture", "--device", emu.Endpoint() });
            ASSERT_EQ(capture.exitCode, 0) << capture.err.toStdString();
            const qint64 module
                = gd::resources::FindBinaryResource("BINARY", gd::resources::IDR_CAPTURE_ARMV4I).size();
            ASSERT_GT(module, 0);
            limit.bytes = static_cast<rlim_t>(
                std::max<qint64>({ QFileInfo(capture.out).size() * 13 / 10, module + 16 * 1024, 80 * 1024 }));
        }
        const QString path = out.filePath(c.end ? "clip.gif" : "clip.png");
        QProcess program;
        program.setChildProcessModifier([limit] { ApplyFileSizeLimit(limit); });
        program.start(QStringLiteral(GD_PROGRAM),
            { "--record", path, "--duration", "60", "--rate", "10", "--device", emu.Endpoint() });
        ASSERT_TRUE(WaitUntil([&] { return RecordingUnderWay(out.path()); }, std::chrono::seconds(30)));
        if (c.end)
            c.end(program, emu);
        ASSERT_TRUE(program.waitForFinished(40000));
        const QString err = QString::fromLocal8Bit(program.readAllStandardError());
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), c.exitCode) << err.toStdString();
        EXPECT_TRUE(err.contains(c.says)) << err.toStdString();
        EXPECT_EQ(QString::fromLocal8Bit(program.readAllStandardOutput()).trimmed(), path);
        EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList { QFileInfo(path).fileName() });
        ExpectPlayable(path, QSize(480, 800));
    }
}

// Nothing to keep: a recording that cannot begin leaves no file and says so.
TEST(HeadlessRecording, NothingSavedIsSaid)
{
    ScopedTestHome home;
    EmulatorProcess emu;
    ASSERT_TRUE(emu.Start());
    QTemporaryDir out;
    const QString path = out.filePath("missing/clip.png");
    const ProgramRun run = RunProgram({ "--record", path, "--duration", "1", "--device", emu.Endpoint() });
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.contains("nothing was saved")) << run.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path));
}
