// Where reading a capture cache of 1,000 QVGA PNG captures (written as the program writes them)
// spends its time, in the same run:
// - ReadCaptureCache: the document lists the cache (it decodes nothing), with what it holds;
// - SerialDecodeQt: Qt's reader on every file, one after the other;
// - SerialDecode: the program's decoder (CScreenCapture::DecodeFile) the same way;
// - PoolDecode: the program's decoder on the worker pool, each thread decoding into the same
//   memory, as the thumbnail list does.
//
//   build/bench-bin/store_bench

#include "BenchMemory.h"
#include "BenchPictures.h"
#include "GlimmerdriftDoc.h"
#include "RegistrySettings.h"
#include "TestEnvironment.h"
#include "WorkerPool.h"

#include <QDir>
#include <QImageReader>

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>

namespace {

constexpr int kCaptures = 1000;

struct Cache {
    Cache()
    {
        folder = home.Root() + "/cache";
        theSettings.SetString(SettingId::CaptureCache, folder);
        names = FillCaptureCache(folder, kCaptures, { 240, 320 });
    }
    ScopedTestHome home;
    QString folder;
    QStringList names;
};

const Cache* CacheOrSkip(benchmark::State& state)
{
    static Cache cache;
    if (cache.names.size() == kCaptures)
        return &cache;
    state.SkipWithError("the capture cache did not come about");
    return nullptr;
}

void ReadCaptureCache(benchmark::State& state)
{
    if (!CacheOrSkip(state))
        return;
    std::int64_t heldKb = 0;
    std::size_t items = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TrimHeap();
        auto doc = std::make_unique<CGlimmerdriftDoc>();
        const std::int64_t before = ResidentKb();
        state.ResumeTiming();
        doc->ReadCaptureCache();
        state.PauseTiming();
        heldKb = ResidentKb() - before;
        items = doc->GetCaptures().size();
        doc.reset();
        state.ResumeTiming();
    }
    state.counters["captures"] = static_cast<double>(items);
    state.counters["held_MB"] = static_cast<double>(heldKb) / 1024.0;
}
BENCHMARK(ReadCaptureCache)->Unit(benchmark::kMillisecond)->UseRealTime();

// Decodes every file of the cache with decode(path), one after the other.
template <typename Decode>
void DecodeEach(benchmark::State& state, Decode decode)
{
    const Cache* cache = CacheOrSkip(state);
    if (!cache)
        return;
    for (auto _ : state) {
        int decoded = 0;
        for (const QString& name : cache->names)
            decoded += decode(cache->folder + '/' + name) ? 1 : 0;
        if (decoded != kCaptures)
            state.SkipWithError("a capture did not decode");
    }
}

void SerialDecodeQt(benchmark::State& state)
{
    DecodeEach(state, [](const QString& path) { return !QImageReader(path).read().isNull(); });
}
BENCHMARK(SerialDecodeQt)->Unit(benchmark::kMillisecond)->UseRealTime();

void SerialDecode(benchmark::State& state)
{
    DecodeEach(state, [](const QString& path) { return !CScreenCapture::DecodeFile(path).IsEmpty(); });
}
BENCHMARK(SerialDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

void PoolDecode(benchmark::State& state)
{
    const Cache* cache = CacheOrSkip(state);
    if (!cache)
        return;
    for (auto _ : state) {
        std::atomic<int> decoded { 0 };
        gd::store::ParallelFor(static_cast<std::size_t>(kCaptures), [&](std::size_t i) {
            thread_local QImage scratch;
            const QString path = cache->folder + '/' + cache->names[static_cast<qsizetype>(i)];
            decoded += CScreenCapture::DecodeFile(path, &scratch).IsEmpty() ? 0 : 1;
        });
        if (decoded != kCaptures)
            state.SkipWithError("a capture did not decode");
    }
}
BENCHMARK(PoolDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
