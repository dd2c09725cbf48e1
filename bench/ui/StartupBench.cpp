// Start-up with a capture cache of 1,000 and of 10,000 QVGA captures (written as the program
// writes them), as CWindowStartup does it: the document reads the cache, the main window is
// created, updated, shown and painted (offscreen raster). Beside it in the same run, the serial
// decode of the same files with Qt's reader, what a straightforward program does before it
// can show the list.
//
// Counters of the start-up:
//   all_ms   until every thumbnail of the list is drawn (the list fills in after the window
//            is painted);
//   cpu_ms   the processor time of all the process's threads until then (the serial decode
//            reports its own): the work, apart from how many cores did it;
//   held_MB  what the process holds more than before, once every thumbnail is drawn;
//   peak_MB  the highest it went on the way;
//   thumb_KB what one thumbnail's pixels take (the pane's width less 40, square, 32 bits).

#include "BenchMemory.h"
#include "BenchPictures.h"
#include "GlimmerdriftApp.h"
#include "GlimmerdriftDoc.h"
#include "MainFrame.h"
#include "RegistrySettings.h"
#include "ResourceHandler.h"
#include "TestEnvironment.h"
#include "ThumbnailView.h"
#include "UiServices.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImageReader>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

constexpr QSize kQvga(240, 320);

struct Cache {
    QString folder;
    QStringList names;
};

ScopedTestHome& Home()
{
    static ScopedTestHome home;
    return home;
}

// The cache of `count` captures, made once per run.
const Cache& CacheOf(int count)
{
    static std::map<int, Cache> caches;
    Cache& cache = caches[count];
    if (cache.names.isEmpty()) {
        cache.folder = Home().Root() + QStringLiteral("/cache%1").arg(count);
        cache.names = FillCaptureCache(cache.folder, count, kQvga);
    }
    return cache;
}

bool LanguageLoaded()
{
    static const bool loaded = theApp.GetResourceHandler()->LoadResourceDllFromPath(
                                   QStringLiteral(GD_PROGRAM_FOLDER "/Glimmerdrift_EN.rcc"))
        == 0;
    return loaded;
}

void Startup(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const Cache& cache = CacheOf(count);
    if (cache.names.size() != count || !LanguageLoaded()) {
        state.SkipWithError("the capture cache or the language library did not come about");
        return;
    }
    theSettings.SetString(SettingId::CaptureCache, cache.folder);
    double allMs = 0;
    double cpuMs = 0;
    std::int64_t heldKb = 0;
    std::int64_t peakKb = 0;
    int thumbSide = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TrimHeap();
        const std::int64_t before = ResidentKb();
        ResetPeak();
        QElapsedTimer clock;
        clock.start();
        const double cpuBefore = ProcessCpuMs();
        state.ResumeTiming();

        // What CWindowStartup::CreateDocumentAndWindow does for a new document.
        auto doc = std::make_unique<CGlimmerdriftDoc>();
        auto frame = std::make_unique<CMainFrame>(doc.get());
        if (!frame->Create()) {
            state.SkipWithError("the main window was not created");
            return;
        }
        UiServices().SetMainWindow(frame.get());
        doc->OnNewDocument();
        frame->InitialUpdate();
        frame->show();
        frame->repaint();

        state.PauseTiming();
        CThumbnailView& thumbs = *frame->GetThumbnailPane();
        while (thumbs.ThumbnailsPending())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        allMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        cpuMs = ProcessCpuMs() - cpuBefore;
        heldKb = ResidentKb() - before;
        peakKb = PeakKb() - before;
        thumbSide = thumbs.GetThumbWidth();
        if (thumbs.count() != count)
            state.SkipWithError("the list does not hold every capture");
        UiServices().SetMainWindow(nullptr);
        frame.reset();
        doc.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["all_ms"] = allMs;
    state.counters["cpu_ms"] = cpuMs;
    state.counters["held_MB"] = static_cast<double>(heldKb) / 1024.0;
    state.counters["peak_MB"] = static_cast<double>(peakKb) / 1024.0;
    state.counters["thumb_KB"] = thumbSide * thumbSide * 4 / 1024.0;
}
BENCHMARK(Startup)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Qt's reader on every file of the cache, one after the other.
void SerialDecodeQt(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const Cache& cache = CacheOf(count);
    if (cache.names.size() != count) {
        state.SkipWithError("the capture cache did not come about");
        return;
    }
    double cpuMs = 0;
    for (auto _ : state) {
        const double cpuBefore = ProcessCpuMs();
        int decoded = 0;
        for (const QString& name : cache.names)
            decoded += QImageReader(cache.folder + '/' + name).read().isNull() ? 0 : 1;
        cpuMs = ProcessCpuMs() - cpuBefore;
        if (decoded != count)
            state.SkipWithError("a capture did not decode");
    }
    state.counters["cpu_ms"] = cpuMs;
}
BENCHMARK(SerialDecodeQt)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    Home(); // settings, home and TMPDIR of its own before anything reads them
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
