// Reading a capture cache of 1,000 QVGA PNG captures into the document, with its time and
// peak memory, beside the serial decode of the same files in the same run.
//
//   build/bench-bin/store_bench
#include "BenchMemory.h"
#include "BenchPictures.h"
#include "GlimmerdriftDoc.h"
#include "PictureDecoder.h"
#include "RegistrySettings.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kCaptures = 1000;
constexpr int kWidth = 240;
constexpr int kHeight = 320;

struct Cache {
    Cache()
    {
        folder = home.Root() + "/cache";
        QDir().mkpath(folder);
        theSettings.SetString(SettingId::CaptureCache, folder);
        names = FillCaptureCache(folder, kCaptures, { kWidth, kHeight });
    }
    ScopedTestHome home;
    QString folder;
    QStringList names;
};

Cache& TheCache()
{
    static Cache cache;
    return cache;
}

void ReadCaptureCache(benchmark::State& state)
{
    TheCache();
    std::int64_t peakKb = 0;
    std::int64_t heldKb = 0;
    std::size_t items = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TrimHeap(); // freed pictures of the last round would otherwise hide the growth
        auto doc = std::make_unique<CGlimmerdriftDoc>();
        state.ResumeTiming();
        const std::int64_t before = ResidentKb();
        ResetPeak();
        doc->ReadCaptureCache();
        peakKb = PeakKb() - before;
        heldKb = ResidentKb() - before;
        items = 0;
        for (const auto& item : doc->GetCaptures())
            items += item->GetWidth() == kWidth ? 1 : 0;
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    state.counters["captures"] = static_cast<double>(items);
    state.counters["peak_MB"] = static_cast<double>(peakKb) / 1024.0;
    state.counters["held_MB"] = static_cast<double>(heldKb) / 1024.0;
}

void SerialDecode(benchmark::State& state)
{
    Cache& cache = TheCache();
    std::int64_t peakKb = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TrimHeap();
        state.ResumeTiming();
        const std::int64_t before = ResidentKb();
        ResetPeak();
        std::size_t decoded = 0;
        for (const QString& name : cache.names) {
            const gd::codec::Picture picture
                = gd::codec::DecodeFile(cache.folder + '/' + name, gd::codec::ImageType::Png);
            decoded += picture.IsEmpty() ? 0 : 1;
        }
        benchmark::DoNotOptimize(decoded);
        peakKb = PeakKb() - before;
    }
    state.counters["captures"] = static_cast<double>(cache.names.size());
    state.counters["peak_MB"] = static_cast<double>(peakKb) / 1024.0;
}

BENCHMARK(ReadCaptureCache)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SerialDecode)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
