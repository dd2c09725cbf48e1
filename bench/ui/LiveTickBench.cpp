// One live-mode tick of the main window at WVGA (480 x 800), beside its codec floor on the
// same frame in the same run.
//
// The tick is the frame's own: OnLiveTick asks the emulated device for its screen on a worker
// thread (the module grabs and compresses, the link carries it, the session unpacks it and
// stores it as PNG in the capture cache), and the window finishes it on its thread: the
// document loads the new file as its live picture, deletes the previous one, and the
// screenshot view repaints (offscreen raster).
//
// The floor is the codec work the tick cannot avoid, without any link, file system or window:
// the module's zlib compress of the frame's BMP, the session's unpack, the PNG writer (into a
// file on tmpfs, which is memory), and the decode of that PNG as the document loads it.
// Target: the tick at most 1.3 x the floor, measured in turns (BM_LiveTickBesideFloor_Wvga); each
// also in a run of its own.

#include "BenchPictures.h"
#include "BenchRounds.h"
#include "CapturePngWriter.h"
#include "ComLite.h"
#include "CompressedPicture.h"
#include "DccMan.h"
#include "EmulatorFixture.h"
#include "TestEnvironment.h"
#include "FrameSession.h"
#include "GlimmerdriftApp.h"
#include "GlimmerdriftDoc.h"
#include "MainFrame.h"
#include "PPCConnector.h"
#include "RegistrySettings.h"
#include "ResourceHandler.h"
#include "ScreenCapture.h"
#include "UiServices.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>


#include <memory>
#include <optional>
#include <vector>

namespace {

struct Bench {
    std::unique_ptr<ScopedTestHome> home; // private home, settings and TMPDIR
    std::unique_ptr<QTemporaryDir> memory; // on tmpfs
    std::unique_ptr<EmulatorProcess> emu;
    std::unique_ptr<CGlimmerdriftDoc> doc;
    std::unique_ptr<CMainFrame> frame;
    CPPCConnector* connector = nullptr; // owned by the application object
    std::unique_ptr<IFrameSession> session;
    QByteArray bmp; // the frozen frame as the module builds it
    bool ok = false;
};

Bench& TheBench()
{
    static Bench bench = [] {
        Bench b;
        b.home = std::make_unique<ScopedTestHome>();
        b.memory = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/gd-live-bench-XXXXXX"));
        const QString root = b.home->Root();
        QDir().mkpath(root + "/cache");
        if (theApp.GetResourceHandler()->LoadResourceDllFromPath(
                QStringLiteral(GD_PROGRAM_FOLDER "/Glimmerdrift_EN.rcc"))
            != 0)
            return b;
        theSettings.SetString(SettingId::CaptureCache, root + "/cache");
        gd::desktop::ComRegisterInprocServer(CLSID_DccMan, EmulatorProcess::DccManLibraryPath());

        b.doc = std::make_unique<CGlimmerdriftDoc>();
        b.frame = std::make_unique<CMainFrame>(b.doc.get());
        if (!b.frame->Create())
            return b;
        UiServices().SetMainWindow(b.frame.get());
        b.doc->OnNewDocument();
        b.frame->InitialUpdate();
        b.frame->resize(1000, 900); // room for the whole frame at its own size
        b.frame->show();

        b.emu = std::make_unique<EmulatorProcess>();
        if (!b.emu->Start({ "--screen", "480x800" }))
            return b;
        b.emu->UseAsDevice(10000);
        b.emu->Control("freeze on"); // the same frame every time
        auto connector = std::make_unique<CPPCConnector>(b.frame.get(), EmulatorProcess::RapiLibraryPath());
        b.connector = connector.get();
        theApp.SetDeviceSession(std::move(connector));
        if (!b.connector->Init())
            return b;
        b.connector->OnConnect();
        if (!b.connector->IsDeviceConnected())
            return b;
        b.session = MakeFrameSession(*b.connector);
        b.frame->SetSession(b.session.get());
        b.doc->StartLiveMode(); // as the command does; its timer stays out of the way
        b.frame->KillTimer(CMainFrame::TIMER_LIVE_CAPTURE);

        DWORD size = 0;
        BYTE* out = nullptr;
        if (FAILED(b.connector->Rapi().CeRapiInvoke(
                u"\\Windows\\PPCCapture.dll", u"RapiAcquireScreenShotBuffer", 0, nullptr, &size, &out, nullptr, 0)))
            return b;
        const bool unpacked = gd::device::UnpackCompressedPicture(out, size, b.bmp) == gd::device::UnpackResult::Ok;
        LocalFree(out);
        b.ok = unpacked;
        return b;
    }();
    return bench;
}

// The set-up, or null (and the benchmark skipped) when it did not come about.
Bench* Ready(benchmark::State& state)
{
    Bench& b = TheBench();
    if (!b.ok)
        state.SkipWithError("no emulator session");
    return b.ok ? &b : nullptr;
}

// One tick: asks for it and runs the window's events until it has ended.
void Tick(Bench& b)
{
    b.frame->OnLiveTick();
    while (b.frame->IsLiveTickRunning())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void BM_LiveTick_Wvga(benchmark::State& state)
{
    Bench* pBench = Ready(state);
    if (!pBench)
        return;
    Bench& b = *pBench;
    for (auto _ : state)
        Tick(b);
    if (b.doc->GetShownCapture()->GetWidth() != 480)
        state.SkipWithError("the live picture did not arrive");
}
BENCHMARK(BM_LiveTick_Wvga)->Unit(benchmark::kMillisecond)->UseRealTime();

// The codec chain of one tick into `path`, with `packed` as the module's buffer; false when a
// step failed.
bool CodecChain(Bench& b, const QString& path, std::vector<unsigned char>& packed)
{
    const std::size_t packedSize = CompressAsTheModule(b.bmp, packed);
    // The session: unpack, write the PNG; the document: decode it.
    QByteArray picture;
    return packedSize != 0
        && gd::device::UnpackCompressedPicture(packed.data(), packedSize, picture) == gd::device::UnpackResult::Ok
        && gd::device::WriteCapturePng(path, picture) == gd::device::PngWriteResult::Written
        && CScreenCapture::DecodeFile(path).Width() == 480;
}

void BM_CodecFloor_Wvga(benchmark::State& state)
{
    Bench* pBench = Ready(state);
    if (!pBench)
        return;
    Bench& b = *pBench;
    const QString path = b.memory->path() + "/frame.png";
    std::vector<unsigned char> packed;
    for (auto _ : state) {
        if (!CodecChain(b, path, packed)) {
            state.SkipWithError("codec chain failed");
            return;
        }
    }
}
BENCHMARK(BM_CodecFloor_Wvga)->Unit(benchmark::kMillisecond)->UseRealTime();

// The tick beside its floor in turns: in each round a block of ticks and a block of codec chains,
// each a loop of its own with its first turn a warm-up left out of its time, so a drift in the
// shared cores' speed moves both alike. Counters: the medians over the rounds of a tick
// (tick_ms), of the floor (floor_ms) and of their ratio in each round (ratio).
void BM_LiveTickBesideFloor_Wvga(benchmark::State& state)
{
    Bench* pBench = Ready(state);
    if (!pBench)
        return;
    Bench& b = *pBench;
    constexpr int kBlock = 10;
    const QString path = b.memory->path() + "/frame.png";
    std::vector<unsigned char> packed;
    std::vector<double> ticks, floors, ratios;
    for (auto _ : state) {
        const std::optional<double> tick = BlockMs(kBlock, [&] {
            Tick(b);
            return true;
        });
        const std::optional<double> floor = BlockMs(kBlock, [&] { return CodecChain(b, path, packed); });
        if (!floor) {
            state.SkipWithError("codec chain failed");
            return;
        }
        ticks.push_back(*tick);
        floors.push_back(*floor);
        ratios.push_back(*tick / *floor);
    }
    if (b.doc->GetShownCapture()->GetWidth() != 480) {
        state.SkipWithError("the live picture did not arrive");
        return;
    }
    state.counters["tick_ms"] = Median(ticks);
    state.counters["floor_ms"] = Median(floors);
    state.counters["ratio"] = Median(ratios);
    state.counters["rounds"] = static_cast<double>(ratios.size());
}
BENCHMARK(BM_LiveTickBesideFloor_Wvga)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0); // ten rounds or so

// For where the tick's time goes: the device's part alone (grab, compress, the link), the
// module's buffer answer.
void BM_DeviceAnswer_Wvga(benchmark::State& state)
{
    Bench* pBench = Ready(state);
    if (!pBench)
        return;
    Bench& b = *pBench;
    for (auto _ : state) {
        DWORD size = 0;
        BYTE* out = nullptr;
        if (FAILED(b.connector->Rapi().CeRapiInvoke(
                u"\\Windows\\PPCCapture.dll", u"RapiAcquireScreenShotBuffer", 0, nullptr, &size, &out, nullptr, 0))) {
            state.SkipWithError("the device did not answer");
            return;
        }
        LocalFree(out);
    }
}
BENCHMARK(BM_DeviceAnswer_Wvga)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    Bench& b = TheBench();
    if (b.frame)
        b.frame->SetSession(nullptr);
    b.frame.reset();
    b.doc.reset();
    theApp.SetDeviceSession(nullptr);
    b.emu.reset();
    benchmark::Shutdown();
    return 0;
}
