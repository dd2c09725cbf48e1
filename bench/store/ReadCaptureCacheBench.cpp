// Reading a capture cache of 1,000 QVGA PNG captures into the document, with its time and
// peak memory, beside the serial decode of the same files in the same run.
//
//   build/bench-bin/store_bench
#include "GlimmerdriftDoc.h"
#include "PictureDecoder.h"
#include "RegistrySettings.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <fstream>
#include <malloc.h>
#include <memory>
#include <string>

namespace {

constexpr int kCaptures = 1000;
constexpr int kWidth = 240;
constexpr int kHeight = 320;

// Something like a handheld's screen: a title bar, list rows of "text", a menu bar; every
// capture a little different so that no two files are equal.
QImage ScreenLike(int seed)
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(qRgb(255, 255, 255));
    QPainter p(&image);
    p.fillRect(0, 0, kWidth, 26, QColor(0, 60, 160));
    p.fillRect(0, kHeight - 26, kWidth, 26, QColor(200, 200, 200));
    QRandomGenerator random(static_cast<quint32>(seed));
    for (int row = 0; row < 14; ++row) {
        const int y = 34 + row * 18;
        if (row % 2)
            p.fillRect(0, y - 2, kWidth, 18, QColor(236, 240, 248));
        for (int x = 6; x < kWidth - 20; x += 4 + random.bounded(5))
            p.fillRect(x, y + random.bounded(3), 2 + random.bounded(3), 6 + random.bounded(4), Qt::black);
    }
    return image;
}

std::int64_t StatusKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stoll(line.substr(std::string(field).size()));
    return 0;
}

// Starts a new peak: the kernel resets VmHWM to the current resident size.
void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

struct Cache {
    Cache()
    {
        folder = home.Root() + "/cache";
        QDir().mkpath(folder);
        theSettings.SetString(SettingId::CaptureCache, folder);
        for (int i = 0; i < kCaptures; ++i) {
            const QString name = QString::asprintf("GD_20080412_%06d.png", i);
            gd::codec::Picture(ScreenLike(i)).Save(folder + '/' + name, gd::codec::ImageType::Png);
            names << name;
        }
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
        ::malloc_trim(0); // freed pictures of the last round would otherwise hide the growth
        auto doc = std::make_unique<CGlimmerdriftDoc>();
        state.ResumeTiming();
        const std::int64_t before = StatusKb("VmRSS:");
        ResetPeak();
        doc->ReadCaptureCache();
        peakKb = StatusKb("VmHWM:") - before;
        heldKb = StatusKb("VmRSS:") - before;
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
        ::malloc_trim(0);
        state.ResumeTiming();
        const std::int64_t before = StatusKb("VmRSS:");
        ResetPeak();
        std::size_t decoded = 0;
        for (const QString& name : cache.names) {
            const gd::codec::Picture picture
                = gd::codec::DecodeFile(cache.folder + '/' + name, gd::codec::ImageType::Png);
            decoded += picture.IsEmpty() ? 0 : 1;
        }
        benchmark::DoNotOptimize(decoded);
        peakKb = StatusKb("VmHWM:") - before;
    }
    state.counters["captures"] = static_cast<double>(cache.names.size());
    state.counters["peak_MB"] = static_cast<double>(peakKb) / 1024.0;
}

BENCHMARK(ReadCaptureCache)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SerialDecode)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
