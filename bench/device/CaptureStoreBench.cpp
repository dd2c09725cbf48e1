// The cost of storing a capture and of a whole capture, at QVGA (240 x 320) and WVGA (480 x 800),
// each beside its floor or peer on the same frame in the same run:
// - the store stage (StoreScreenShot: unpack, decode, encode, write) to PNG beside the naive
//   chain (zlib uncompress, Qt's BMP decoder, Qt's PNG writer at its defaults); to JPEG and BMP
//   beside the same chain ending in Qt's own writer (JPEG at our quality, 90); to GIF alone,
//   since Qt writes no GIF;
// - a whole capture through the emulator (CaptureScreen: the module's grab and compress, the
//   link, our store stage) beside its floor, the module's own compress of the same frame (zlib's
//   compress at the default level, timed here) plus our store stage: in turns, block by block
//   (CaptureBesideFloor), and each in a run of its own, with the call and the store stage of a
//   capture apart (ModuleCall, CaptureParts);
// - the store stage to PNG with the cache on disk, synced as every capture is.
// The capture cache of the other measures lies on tmpfs: a sync there costs nothing, so the
// figures compare the work of the code rather than the latency of a shared disk, which moves
// between 0.5 and 10 ms from one flush to the next.
//
// The emulator serves one screen size at a time; the benchmarks of one size run together, and
// the emulator is started again with the other size in between.
//
// Counters: bytes = the file's size.

#include "BenchPictures.h"
#include "BenchRounds.h"
#include "ComLite.h"
#include "CompressedPicture.h"
#include "DccMan.h"
#include "EmulatorFixture.h"
#include "TestEnvironment.h"
#include "PPCConnector.h"
#include "RegistrySettings.h"
#include "SettingsTable.h"
#include "StringTable.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

// The save formats by their index in the settings (CScreenCapture::FormatExtension).
struct Format {
    const char* name;
    int index;
    const char* qtWriter; // null: Qt has none
};
constexpr Format kPng { "Png", 1, "png" };
constexpr Format kFormats[] = { kPng, { "Jpeg", 2, "jpeg" }, { "Gif", 3, nullptr }, { "Bmp", 0, "bmp" } };
constexpr int kJpegQuality = 90; // what the program writes

struct Screen {
    const char* name;
    const char* size;
};
constexpr Screen kScreens[] = { { "Qvga", "240x320" }, { "Wvga", "480x800" } };

QString Extension(std::uint32_t id)
{
    switch (id) {
    case 165:
        return QStringLiteral(".bmp");
    case 166:
        return QStringLiteral(".png");
    case 167:
        return QStringLiteral(".gif");
    case 168:
        return QStringLiteral(".jpg");
    default:
        return {};
    }
}

// The private home and the two capture caches, for the whole run.
struct Home {
    Home()
    {
        theSettings.SetString(SettingId::CaptureCache, memoryCache);
        theSettings.SetInt(SettingId::FormatIndex, kPng.index);
        SetStringSource(Extension);
        gd::desktop::ComRegisterInprocServer(CLSID_DccMan, EmulatorProcess::DccManLibraryPath());
    }
    ScopedTestHome home; // private home, settings and TMPDIR
    QTemporaryDir memory { QStringLiteral("/dev/shm/gd-store-bench-XXXXXX") };
    QString memoryCache = memory.path() + "/cache";
    QString diskCache = home.Root() + "/cache";
};

Home& TheHome()
{
    static Home home;
    return home;
}

// One emulator of one screen size, frozen on one frame, and a session with it.
struct Device {
    QString size;
    std::unique_ptr<EmulatorProcess> emu;
    std::unique_ptr<CPPCConnector> connector;
    std::vector<BYTE> block; // the frame as the module answers (length word, zlib stream)
    QByteArray bmp; // the frame as the module builds it before compressing
    bool ok = false;
};

std::unique_ptr<Device> StartDevice(const QString& size)
{
    TheHome();
    auto d = std::make_unique<Device>();
    d->size = size;
    d->emu = std::make_unique<EmulatorProcess>();
    if (!d->emu->Start({ "--screen", size }))
        return d;
    d->emu->UseAsDevice(10000);
    d->emu->Control("freeze on");
    d->connector = std::make_unique<CPPCConnector>(nullptr, EmulatorProcess::RapiLibraryPath());
    if (!d->connector->Init())
        return d;
    d->connector->OnConnect();
    if (!d->connector->IsDeviceConnected())
        return d;
    DWORD bytes = 0;
    BYTE* out = nullptr;
    if (FAILED(d->connector->Rapi().CeRapiInvoke(
            u"\\Windows\\PPCCapture.dll", u"RapiAcquireScreenShotBuffer", 0, nullptr, &bytes, &out, nullptr, 0)))
        return d;
    d->block.assign(out, out + bytes);
    LocalFree(out);
    d->ok = gd::device::UnpackCompressedPicture(d->block.data(), d->block.size(), d->bmp)
        == gd::device::UnpackResult::Ok;
    return d;
}

std::unique_ptr<Device>& Current()
{
    static std::unique_ptr<Device> device;
    return device;
}

// The device of that size, started (and the other one ended) when needed; null, and the
// benchmark skipped, when it did not come about.
Device* DeviceOrSkip(benchmark::State& state, const QString& size)
{
    std::unique_ptr<Device>& device = Current();
    if (!device || device->size != size) {
        device.reset(); // one session at a time: the remote API library serves one device
        device = StartDevice(size);
    }
    if (!device->ok) {
        state.SkipWithError("no emulator session");
        return nullptr;
    }
    return device.get();
}

void ClearFolder(const QString& folder)
{
    QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files))
        dir.remove(name);
}

// The naive chain: what a straightforward store stage does, ending in Qt's writer of `format`.
qint64 NaiveStore(const Device& d, const char* format, const QString& path)
{
    const BYTE* block = d.block.data();
    const uLong unpackedSize = static_cast<uLong>(block[0]) | static_cast<uLong>(block[1]) << 8
        | static_cast<uLong>(block[2]) << 16 | static_cast<uLong>(block[3]) << 24;
    std::vector<BYTE> picture(unpackedSize);
    uLongf produced = unpackedSize;
    if (uncompress(picture.data(), &produced, block + 4, static_cast<uLong>(d.block.size() - 4)) != Z_OK)
        return -1;
    const QImage image = QImage::fromData(picture.data(), static_cast<int>(produced), "BMP");
    QImageWriter writer(path, format);
    if (qstrcmp(format, "jpeg") == 0)
        writer.setQuality(kJpegQuality);
    if (image.isNull() || !writer.write(image))
        return -1;
    return QFileInfo(path).size();
}

// Our store stage into `cache`, in the save format.
void Store(benchmark::State& state, const QString& size, Format format, const QString& cache)
{
    Device* d = DeviceOrSkip(state, size);
    if (!d)
        return;
    theSettings.SetString(SettingId::CaptureCache, cache);
    d->connector->SetCaptureFormat(format.index);
    qint64 bytes = 0;
    for (auto _ : state) {
        QString name;
        if (!d->connector->StoreScreenShot(d->block.data(), d->block.size(), 0, name)) {
            state.SkipWithError("StoreScreenShot failed");
            break;
        }
        state.PauseTiming();
        bytes = QFileInfo(cache + '/' + name).size();
        ClearFolder(cache);
        state.ResumeTiming();
    }
    d->connector->SetCaptureFormat(-1);
    theSettings.SetString(SettingId::CaptureCache, TheHome().memoryCache);
    state.counters["bytes"] = static_cast<double>(bytes);
}

void QtWriter(benchmark::State& state, const QString& size, Format format)
{
    Device* d = DeviceOrSkip(state, size);
    if (!d)
        return;
    const QString path = TheHome().memory.path() + "/naive." + format.qtWriter;
    qint64 bytes = 0;
    for (auto _ : state) {
        bytes = NaiveStore(*d, format.qtWriter, path);
        if (bytes < 0) {
            state.SkipWithError("naive chain failed");
            break;
        }
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

void Capture(benchmark::State& state, const QString& size)
{
    Device* d = DeviceOrSkip(state, size);
    if (!d)
        return;
    const QString cache = TheHome().memoryCache;
    for (auto _ : state) {
        QString name;
        if (!d->connector->CaptureScreen(0, name)) {
            state.SkipWithError("capture failed");
            break;
        }
        state.PauseTiming();
        ClearFolder(cache);
        state.ResumeTiming();
    }
}

// The capture module's stream answer through the link into `data` (kept from call to call):
// the compressed picture's length, or 0 when the call or a read failed.
ULONG CallModule(Device& d, std::vector<BYTE>& data)
{
    IRAPIStream* stream = nullptr;
    if (FAILED(d.connector->Rapi().CeRapiInvoke(u"\\Windows\\PPCCapture.dll", u"RapiAcquireScreenShotStream", 0,
            nullptr, nullptr, nullptr, &stream, 0))
        || !stream)
        return 0;
    BYTE word[4] = {};
    ULONG got = 0;
    ULONG n = 0;
    if (stream->Read(word, 4, &got) == S_OK && got == 4) {
        n = static_cast<ULONG>(word[0]) | static_cast<ULONG>(word[1]) << 8 | static_cast<ULONG>(word[2]) << 16
            | static_cast<ULONG>(word[3]) << 24;
        if (data.size() < n)
            data.resize(n);
        if (stream->Read(data.data(), n, &got) != S_OK || got != n)
            n = 0;
    }
    stream->Release();
    return n;
}

// The module's answer alone: the call through the link (the module's grab and compress, the
// stream's transfer), without the store stage.
void ModuleCall(benchmark::State& state, const QString& size)
{
    Device* d = DeviceOrSkip(state, size);
    if (!d)
        return;
    std::vector<BYTE> data;
    for (auto _ : state) {
        if (CallModule(*d, data) == 0) {
            state.SkipWithError("call failed");
            break;
        }
        benchmark::DoNotOptimize(data.data());
    }
}

// A whole capture in its two parts, each timed: the module's answer through the link, then our
// store stage of that answer (call_ms, store_ms). Where the whole capture's time goes beyond its
// floor: the store stage right after the wait for the device is slower than in a loop of stores
// alone, where both cores stay busy (a virtual machine's idle core takes long to wake).
void CaptureParts(benchmark::State& state, const QString& size)
{
    Device* d = DeviceOrSkip(state, size);
    if (!d)
        return;
    const QString cache = TheHome().memoryCache;
    std::vector<BYTE> data;
    double callNs = 0, storeNs = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const ULONG n = CallModule(*d, data);
        const auto t1 = std::chrono::steady_clock::now();
        QString name;
        if (n == 0 || !d->connector->StoreScreenShot(data.data(), n, 0, name)) {
            state.SkipWithError(n == 0 ? "call failed" : "StoreScreenShot failed");
            break;
        }
        const auto t2 = std::chrono::steady_clock::now();
        callNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        storeNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
        state.PauseTiming();
        ClearFolder(cache);
        state.ResumeTiming();
    }
    if (state.iterations() > 0) {
        state.counters["call_ms"] = callNs / 1e6 / static_cast<double>(state.iterations());
        state.counters["store_ms"] = storeNs / 1e6 / static_cast<double>(state.iterations());
    }
}

// The module's compress of the frame: the length word and zlib's one-call compress at the
// default level, into a buffer of its size bound.
void ModuleCompress(benchmark::State& state, const QString& size)
{
    Device* d = DeviceOrSkip(state, size);
    if (!d)
        return;
    std::vector<unsigned char> packed;
    for (auto _ : state) {
        if (CompressAsTheModule(d->bmp, packed) == 0) {
            state.SkipWithError("compress failed");
            break;
        }
        benchmark::DoNotOptimize(packed.data());
    }
}

// A whole capture beside its floor, measured in turns: in each round a block of captures, a
// block of the module's compresses and a block of store stages, each block a loop of its own as
// in the benchmarks above, its first turn a warm-up left out of its time. A machine whose speed
// drifts (cores shared with other work) then moves both alike. Counters: the medians over the
// rounds of a capture (capture_ms), of its floor (floor_ms: compress_ms + store_ms) and of their
// ratio in each round (ratio).
void CaptureBesideFloor(benchmark::State& state, const QString& size)
{
    Device* d = DeviceOrSkip(state, size);
    if (!d)
        return;
    constexpr int kBlock = 10;
    const QString cache = TheHome().memoryCache;
    const auto clear = [&] { ClearFolder(cache); };
    std::vector<unsigned char> packed;
    std::vector<double> captures, compresses, stores, floors, ratios;
    for (auto _ : state) {
        QString name;
        const std::optional<double> capture
            = BlockMs(kBlock, [&] { return d->connector->CaptureScreen(0, name); }, clear);
        const std::optional<double> compress = BlockMs(kBlock, [&] {
            const bool ok = CompressAsTheModule(d->bmp, packed) != 0;
            benchmark::DoNotOptimize(packed.data());
            return ok;
        });
        const std::optional<double> store = BlockMs(
            kBlock, [&] { return d->connector->StoreScreenShot(d->block.data(), d->block.size(), 0, name); }, clear);
        if (!capture || !compress || !store) {
            state.SkipWithError(!capture ? "capture failed" : !compress ? "compress failed" : "StoreScreenShot failed");
            return;
        }
        captures.push_back(*capture);
        compresses.push_back(*compress);
        stores.push_back(*store);
        floors.push_back(*compress + *store);
        ratios.push_back(*capture / floors.back());
    }
    state.counters["capture_ms"] = Median(captures);
    state.counters["compress_ms"] = Median(compresses);
    state.counters["store_ms"] = Median(stores);
    state.counters["floor_ms"] = Median(floors);
    state.counters["ratio"] = Median(ratios);
    state.counters["rounds"] = static_cast<double>(ratios.size());
}

benchmark::internal::Benchmark* Register(const std::string& name, std::function<void(benchmark::State&)> run)
{
    return benchmark::RegisterBenchmark(name.c_str(), [run](benchmark::State& state) { run(state); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

void RegisterAll()
{
    for (const Screen& screen : kScreens) {
        const QString size = QString::fromLatin1(screen.size);
        const std::string s = screen.name;
        for (const Format& format : kFormats) {
            Register("BM_Store_" + s + "_" + format.name,
                [=](benchmark::State& state) { Store(state, size, format, TheHome().memoryCache); });
            if (format.qtWriter)
                Register("BM_QtWriter_" + s + "_" + format.name,
                    [=](benchmark::State& state) { QtWriter(state, size, format); });
        }
        Register("BM_Capture_" + s + "_Png", [=](benchmark::State& state) { Capture(state, size); });
        Register("BM_ModuleCall_" + s, [=](benchmark::State& state) { ModuleCall(state, size); });
        Register("BM_CaptureParts_" + s, [=](benchmark::State& state) { CaptureParts(state, size); });
        Register("BM_ModuleCompress_" + s, [=](benchmark::State& state) { ModuleCompress(state, size); });
        Register("BM_CaptureBesideFloor_" + s, [=](benchmark::State& state) { CaptureBesideFloor(state, size); })
            ->MinTime(2.0); // twenty rounds or more
    }
    Register("BM_StoreSynced_Wvga_Png",
        [](benchmark::State& state) { Store(state, QStringLiteral("480x800"), kPng, TheHome().diskCache); });
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    Current().reset();
    benchmark::Shutdown();
    return 0;
}
