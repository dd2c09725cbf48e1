// The cost of storing a capture: StoreScreenShot of a WVGA (480 x 800) capture to PNG beside
// the naive chain (zlib uncompress, Qt's BMP decoder, Qt's PNG writer at its defaults) on the
// same bytes in the same run; and a whole capture through the emulator (the module's grab and
// compress, the link, our store stage) beside the module's buffer answer stored by the naive
// chain. Targets: store at most 0.5x the naive chain's time with a file at most 1.10x its
// size; end to end at most 1.25x.
//
// Counters: bytes = the PNG file's size.

#include "ComLite.h"
#include "DccMan.h"
#include "EmulatorFixture.h"
#include "TestEnvironment.h"
#include "LogStream.h"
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

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

struct Bench {
    std::unique_ptr<ScopedTestHome> home; // private home, settings and TMPDIR
    std::unique_ptr<EmulatorProcess> emu;
    std::unique_ptr<CPPCConnector> connector;
    std::vector<BYTE> block; // one WVGA capture as the module sends it
    QString cache;
    bool ok = false;
};

QString Extension(std::uint32_t id)
{
    return id == 166 ? QStringLiteral(".png") : QString();
}

Bench& TheBench()
{
    static Bench bench = [] {
        Bench b;
        b.home = std::make_unique<ScopedTestHome>();
        const QString root = b.home->Root();
        b.cache = root + "/cache";
        theSettings.SetString(SettingId::CaptureCache, b.cache);
        theSettings.SetInt(SettingId::FormatIndex, 1);
        SetStringSource(Extension);
        gd::desktop::ComRegisterInprocServer(CLSID_DccMan, EmulatorProcess::DccManLibraryPath());

        b.emu = std::make_unique<EmulatorProcess>();
        if (!b.emu->Start({ "--screen", "480x800" }))
            return b;
        b.emu->UseAsDevice(10000);
        b.emu->Control("freeze on");
        b.connector = std::make_unique<CPPCConnector>(nullptr, EmulatorProcess::RapiLibraryPath());
        if (!b.connector->Init())
            return b;
        b.connector->OnConnect();
        if (!b.connector->IsDeviceConnected())
            return b;
        DWORD size = 0;
        BYTE* out = nullptr;
        const std::u16string path = u"\\Windows\\PPCCapture.dll";
        if (FAILED(b.connector->Rapi().CeRapiInvoke(
                path.c_str(), u"RapiAcquireScreenShotBuffer", 0, nullptr, &size, &out, nullptr, 0)))
            return b;
        b.block.assign(out, out + size);
        LocalFree(out);
        b.ok = true;
        return b;
    }();
    return bench;
}

// The naive chain: what a straightforward store stage does.
qint64 NaiveStore(const BYTE* block, std::size_t size, const QString& path)
{
    const uLong unpackedSize = static_cast<uLong>(block[0]) | static_cast<uLong>(block[1]) << 8
        | static_cast<uLong>(block[2]) << 16 | static_cast<uLong>(block[3]) << 24;
    std::vector<BYTE> picture(unpackedSize);
    uLongf produced = unpackedSize;
    if (uncompress(picture.data(), &produced, block + 4, static_cast<uLong>(size - 4)) != Z_OK)
        return -1;
    const QImage image = QImage::fromData(picture.data(), static_cast<int>(produced), "BMP");
    if (image.isNull() || !image.save(path, "PNG"))
        return -1;
    return QFileInfo(path).size();
}

void ClearCache(const QString& folder)
{
    QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files))
        dir.remove(name);
}

void BM_StoreScreenShot_Wvga_Png(benchmark::State& state)
{
    Bench& b = TheBench();
    if (!b.ok) {
        state.SkipWithError("no emulator session");
        return;
    }
    qint64 bytes = 0;
    for (auto _ : state) {
        QString name;
        if (!b.connector->StoreScreenShot(b.block.data(), b.block.size(), 0, name)) {
            state.SkipWithError("StoreScreenShot failed");
            return;
        }
        state.PauseTiming();
        bytes = QFileInfo(b.cache + '/' + name).size();
        ClearCache(b.cache);
        state.ResumeTiming();
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_StoreScreenShot_Wvga_Png)->Unit(benchmark::kMillisecond);

void BM_NaiveChain_Wvga_Png(benchmark::State& state)
{
    Bench& b = TheBench();
    if (!b.ok) {
        state.SkipWithError("no emulator session");
        return;
    }
    const QString path = b.home->Root() + "/naive.png";
    qint64 bytes = 0;
    for (auto _ : state) {
        bytes = NaiveStore(b.block.data(), b.block.size(), path);
        if (bytes < 0) {
            state.SkipWithError("naive chain failed");
            return;
        }
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_NaiveChain_Wvga_Png)->Unit(benchmark::kMillisecond);

void BM_CaptureScreen_Wvga_Png(benchmark::State& state)
{
    Bench& b = TheBench();
    if (!b.ok) {
        state.SkipWithError("no emulator session");
        return;
    }
    for (auto _ : state) {
        QString name;
        if (!b.connector->CaptureScreenBuffer(0, name)) {
            state.SkipWithError("capture failed");
            return;
        }
        state.PauseTiming();
        ClearCache(b.cache);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CaptureScreen_Wvga_Png)->Unit(benchmark::kMillisecond);

void BM_NaiveCapture_Wvga_Png(benchmark::State& state)
{
    Bench& b = TheBench();
    if (!b.ok) {
        state.SkipWithError("no emulator session");
        return;
    }
    const QString path = b.home->Root() + "/naive.png";
    for (auto _ : state) {
        DWORD size = 0;
        BYTE* out = nullptr;
        if (FAILED(b.connector->Rapi().CeRapiInvoke(
                u"\\Windows\\PPCCapture.dll", u"RapiAcquireScreenShotBuffer", 0, nullptr, &size, &out, nullptr, 0))
            || NaiveStore(out, size, path) < 0) {
            LocalFree(out);
            state.SkipWithError("naive capture failed");
            return;
        }
        LocalFree(out);
    }
}
BENCHMARK(BM_NaiveCapture_Wvga_Png)->Unit(benchmark::kMillisecond);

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
