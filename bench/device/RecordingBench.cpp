// Recording the emulator's screen at WVGA (480 x 800) as live mode does at 30 frames a second,
// beside encoding every one of the same frames whole as a PNG capture, in the same run.
//
// The frames are the device's own: the frozen animated screen (clock and moving block) is
// stepped on 33 ms a frame and captured through the device link, 60 frames (two seconds).
// BM_Recording_Wvga30 gives them to the recording writer (changed rectangles, deflate, the
// file on tmpfs) and BM_WholeFramePng_Wvga30 encodes each whole, as the capture writer stores
// a capture; BM_RecordingShare_Wvga30 times both on the same frames and reports `share`, the
// recording's cost over the whole-frame encoding (target: at most 0.5).
// BM_LiveFrameAndRecording_Wvga takes a frame of the running screen through the link and
// records it, as a recording in live mode does each tick: `frames_per_s` is the rate it keeps
// up with (target: at least 30).

#include "CapturePngWriter.h"
#include "ComLite.h"
#include "DccMan.h"
#include "EmulatorFixture.h"
#include "PPCConnector.h"
#include "PackedDib.h"
#include "RecordingWriter.h"
#include "RegistrySettings.h"
#include "StringTable.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kFrames = 60;
constexpr std::int64_t kPeriodMs = 33;

struct Bench {
    std::unique_ptr<ScopedTestHome> home; // private home, settings and TMPDIR
    std::unique_ptr<QTemporaryDir> memory; // on tmpfs, where the recordings go
    std::unique_ptr<EmulatorProcess> emu;
    std::unique_ptr<CPPCConnector> connector;
    QString cache;
    std::vector<QImage> frames; // as the session keeps them
    std::vector<QByteArray> bmps; // the same as the device sends them
    bool ok = false;
};

QString Extension(std::uint32_t id)
{
    return id == 166 ? QStringLiteral(".png") : QString();
}

// One frame through live mode's path; null on failure.
QImage LiveFrame(Bench& b)
{
    const gd::device::TransientCaptureWrites transient;
    gd::device::KeepWrittenPicture kept;
    QString name;
    if (!b.connector->CaptureScreen(0, name))
        return {};
    QFile::remove(b.cache + '/' + name);
    return kept.TakePicture();
}

Bench& TheBench()
{
    static Bench bench = [] {
        Bench b;
        b.home = std::make_unique<ScopedTestHome>();
        b.memory = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/gd-record-bench-XXXXXX"));
        b.cache = b.home->Root() + "/cache";
        theSettings.SetString(SettingId::CaptureCache, b.cache);
        theSettings.SetInt(SettingId::FormatIndex, 1);
        SetStringSource(Extension);
        gd::desktop::ComRegisterInprocServer(CLSID_DccMan, EmulatorProcess::DccManLibraryPath());
        b.emu = std::make_unique<EmulatorProcess>();
        if (!b.emu->Start({ "--screen", "480x800" }))
            return b;
        b.emu->UseAsDevice(10000);
        b.connector = std::make_unique<CPPCConnector>(nullptr, EmulatorProcess::RapiLibraryPath());
        if (!b.connector->Init())
            return b;
        b.connector->OnConnect();
        if (!b.connector->IsDeviceConnected())
            return b;
        b.emu->Control("freeze on");
        b.emu->WaitForScreenTicks(1);
        for (int k = 0; k < kFrames; ++k) {
            if (b.emu->Control("step " + std::to_string(kPeriodMs)) != "ok")
                return b;
            QImage frame = LiveFrame(b);
            if (frame.isNull())
                return b;
            b.bmps.push_back(gd::codec::ToBmpFile(frame.convertToFormat(QImage::Format_RGB888)));
            b.frames.push_back(std::move(frame));
        }
        b.emu->Control("freeze off");
        b.ok = true;
        return b;
    }();
    return bench;
}

Bench* Ready(benchmark::State& state)
{
    Bench& b = TheBench();
    if (!b.ok)
        state.SkipWithError("no emulator session");
    return b.ok ? &b : nullptr;
}

// The whole recording of the frames; false when it did not complete.
bool RecordAll(const Bench& b)
{
    gd::store::CRecordingWriter writer;
    if (!writer.Start(b.memory->path(), gd::store::RecordingFormat::Apng))
        return false;
    for (int k = 0; k < kFrames; ++k)
        writer.AddFrame(b.frames[static_cast<std::size_t>(k)], k * kPeriodMs);
    const bool complete = writer.Finish(kFrames * kPeriodMs).end == gd::store::RecordingEnd::Complete;
    return complete && writer.PlaceReplacing(b.memory->filePath("recording.png"));
}

bool EncodeAllWhole(const Bench& b)
{
    for (const QByteArray& bmp : b.bmps) {
        QByteArrayView file;
        if (gd::device::EncodeCapturePng(bmp, file) != gd::device::PngWriteResult::Written)
            return false;
        benchmark::DoNotOptimize(file.data());
    }
    return true;
}

void BM_Recording_Wvga30(benchmark::State& state)
{
    Bench* b = Ready(state);
    if (!b)
        return;
    for (auto _ : state)
        if (!RecordAll(*b))
            state.SkipWithError("the recording failed");
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_Recording_Wvga30)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WholeFramePng_Wvga30(benchmark::State& state)
{
    Bench* b = Ready(state);
    if (!b)
        return;
    for (auto _ : state)
        if (!EncodeAllWhole(*b))
            state.SkipWithError("a frame was not encoded");
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_WholeFramePng_Wvga30)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both on the same frames, alternating, so that the share holds under the same load.
void BM_RecordingShare_Wvga30(benchmark::State& state)
{
    Bench* b = Ready(state);
    if (!b)
        return;
    double recordingMs = 0;
    double wholeMs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const bool recorded = RecordAll(*b);
        recordingMs += static_cast<double>(clock.nsecsElapsed()) / 1e6;
        clock.restart();
        const bool encoded = EncodeAllWhole(*b);
        wholeMs += static_cast<double>(clock.nsecsElapsed()) / 1e6;
        if (!recorded || !encoded)
            state.SkipWithError("a step failed");
    }
    const double frames = static_cast<double>(state.iterations()) * kFrames;
    state.counters["recording_ms_per_frame"] = recordingMs / frames;
    state.counters["whole_png_ms_per_frame"] = wholeMs / frames;
    state.counters["share"] = wholeMs > 0 ? recordingMs / wholeMs : 0;
}
BENCHMARK(BM_RecordingShare_Wvga30)->Unit(benchmark::kMillisecond)->UseRealTime();

// Live mode's frame and its recording, back to back, on the running screen.
void BM_LiveFrameAndRecording_Wvga(benchmark::State& state)
{
    Bench* b = Ready(state);
    if (!b)
        return;
    gd::store::CRecordingWriter writer;
    if (!writer.Start(b->memory->path(), gd::store::RecordingFormat::Apng)) {
        state.SkipWithError("no recording");
        return;
    }
    QElapsedTimer clock;
    clock.start();
    for (auto _ : state) {
        const QImage frame = LiveFrame(*b);
        if (frame.isNull() || !writer.AddFrame(frame, clock.elapsed()))
            state.SkipWithError("a frame failed");
    }
    writer.Finish(clock.elapsed());
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LiveFrameAndRecording_Wvga)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    TheBench().connector.reset();
    TheBench().emu.reset();
    benchmark::Shutdown();
    return 0;
}
