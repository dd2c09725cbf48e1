// The panes' two costly paths, each beside its floors in the same run:
// - the thumbnail list's Rebuild with 1,000 QVGA (240 x 320) captures, for a pane that became
//   one pixel wider or narrower (around 200, 160 x 160 thumbnails), until every thumbnail is
//   drawn, with the layout and paint that follow; its floors are scaling each picture once
//   into its place in a 160 x 160 picture (the pictures decoded beforehand), and decoding each
//   file and scaling its picture once, one after the other. Also a Rebuild for the same width
//   (a capture added or deleted), which keeps the thumbnails drawn.
// - one fit-to-window paint of the screenshot view, a WVGA (480 x 800) capture in a
//   1920 x 1080 pane (offscreen raster); its floor is scaling the picture once into its
//   place in a 1920 x 1080 picture.

#include "BenchPictures.h"
#include "GlimmerdriftDoc.h"
#include "GlimmerdriftView.h"
#include "PictureLayout.h"
#include "RegistrySettings.h"
#include "TestEnvironment.h"
#include "ThumbnailView.h"

#include <QApplication>
#include <QDir>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kThumbPaneWidth = 200;

// The document's ports as the frame gives them, without a frame.
class Views final : public IDocumentViews {
public:
    explicit Views(CThumbnailView& thumbs, CGlimmerdriftView* pView = nullptr)
        : m_thumbs(thumbs)
        , m_pView(pView)
    {
    }
    void UpdateAllViews() override
    {
        if (m_pView)
            m_pView->OnUpdate();
    }
    void ResetScrollSizes() override { }
    void RedrawScreenshotView() override { }
    IThumbnailList* GetThumbnailView() override { return &m_thumbs; }

private:
    CThumbnailView& m_thumbs;
    CGlimmerdriftView* m_pView;
};

struct Bench {
    std::unique_ptr<ScopedTestHome> home;
    // 1,000 QVGA captures and their list.
    std::unique_ptr<CGlimmerdriftDoc> manyDoc = std::make_unique<CGlimmerdriftDoc>();
    std::unique_ptr<CThumbnailView> manyThumbs;
    std::unique_ptr<Views> manyViews;
    // One WVGA capture in a full-HD screenshot view.
    std::unique_ptr<CGlimmerdriftDoc> oneDoc = std::make_unique<CGlimmerdriftDoc>();
    std::unique_ptr<CThumbnailView> oneThumbs;
    std::unique_ptr<CGlimmerdriftView> view;
    std::unique_ptr<Views> oneViews;
    std::vector<QString> manyFiles;
    std::vector<gd::codec::Picture> manyPictures; // decoded beforehand, for the scaling floor
    bool ok = false;
};

Bench& TheBench()
{
    static Bench bench = [] {
        Bench b;
        b.home = std::make_unique<ScopedTestHome>();
        const QString root = b.home->Root();
        if (FillCaptureCache(root + "/many", 1000, { 240, 320 }).size() != 1000
            || FillCaptureCache(root + "/one", 1, { 480, 800 }).size() != 1)
            return b;

        theSettings.SetString(SettingId::CaptureCache, root + "/many");
        b.manyThumbs = std::make_unique<CThumbnailView>();
        b.manyThumbs->SetDocument(b.manyDoc.get());
        b.manyViews = std::make_unique<Views>(*b.manyThumbs);
        b.manyDoc->AttachViews(b.manyViews.get());
        b.manyThumbs->resize(kThumbPaneWidth, 900);
        b.manyThumbs->show();
        b.manyDoc->OnNewDocument();
        b.manyThumbs->OnInitialUpdate();
        for (const auto& item : b.manyDoc->GetCaptures()) {
            b.manyFiles.push_back(item->GetPath());
            b.manyPictures.push_back(CScreenCapture::DecodeFile(item->GetPath()));
        }

        theSettings.SetString(SettingId::CaptureCache, root + "/one");
        theSettings.SetBool(SettingId::OriginalSize, false);
        theSettings.SetBool(SettingId::ScaleToWindow, true);
        b.oneThumbs = std::make_unique<CThumbnailView>();
        b.oneThumbs->SetDocument(b.oneDoc.get());
        b.view = std::make_unique<CGlimmerdriftView>();
        b.view->SetDocument(b.oneDoc.get());
        b.oneViews = std::make_unique<Views>(*b.oneThumbs, b.view.get());
        b.oneDoc->AttachViews(b.oneViews.get());
        b.oneDoc->OnNewDocument();
        b.oneThumbs->OnInitialUpdate();
        b.view->resize(1920, 1080);
        b.view->show();
        QApplication::processEvents();

        b.ok = b.manyDoc->GetCaptures().size() == 1000 && b.manyThumbs->GetThumbWidth() == 160
            && b.oneDoc->GetShownCapture() && b.view->GetPictureRect() == QRect(636, 0, 648, 1080);
        return b;
    }();
    return bench;
}

// The set-up, or null with the benchmark skipped when it did not come about.
const Bench* SetUpOrSkip(benchmark::State& state)
{
    const Bench& bench = TheBench();
    if (bench.ok)
        return &bench;
    state.SkipWithError("the set-up did not come about");
    return nullptr;
}

// Until the list has every thumbnail.
void WaitForThumbnails(CThumbnailView& list)
{
    QApplication::processEvents(); // the list's layout and paint
    while (list.ThumbnailsPending())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void BM_ThumbnailRebuild_1000Qvga(benchmark::State& state)
{
    const Bench* pBench = SetUpOrSkip(state);
    if (!pBench)
        return;
    CThumbnailView& list = *pBench->manyThumbs;
    int width = kThumbPaneWidth;
    for (auto _ : state) {
        width = width == kThumbPaneWidth ? kThumbPaneWidth + 1 : kThumbPaneWidth;
        list.resize(width, list.height()); // a new width rebuilds every thumbnail
        WaitForThumbnails(list);
    }
}
BENCHMARK(BM_ThumbnailRebuild_1000Qvga)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ThumbnailRebuildSameWidth_1000Qvga(benchmark::State& state)
{
    const Bench* pBench = SetUpOrSkip(state);
    if (!pBench)
        return;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pBench->manyThumbs->Rebuild());
        WaitForThumbnails(*pBench->manyThumbs);
    }
}
BENCHMARK(BM_ThumbnailRebuildSameWidth_1000Qvga)->Unit(benchmark::kMillisecond)->UseRealTime();

// Scales the picture pictureOf(i) gives for each i below count once into its place in a
// 160 x 160 picture.
template <typename PictureOf>
void ScaleEachOnce(benchmark::State& state, std::size_t count, PictureOf pictureOf)
{
    QImage thumbnail(160, 160, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&thumbnail);
        for (std::size_t i = 0; i < count; ++i) {
            const gd::codec::Picture picture = pictureOf(i);
            picture.Draw(painter, FitIntoBox({ picture.Width(), picture.Height() }, thumbnail.size()));
        }
    }
}

void BM_ThumbnailFloor_1000Qvga(benchmark::State& state)
{
    if (const Bench* pBench = SetUpOrSkip(state))
        ScaleEachOnce(state, pBench->manyPictures.size(), [pBench](std::size_t i) { return pBench->manyPictures[i]; });
}
BENCHMARK(BM_ThumbnailFloor_1000Qvga)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ThumbnailDecodeFloor_1000Qvga(benchmark::State& state)
{
    if (const Bench* pBench = SetUpOrSkip(state))
        ScaleEachOnce(state, pBench->manyFiles.size(),
            [pBench](std::size_t i) { return CScreenCapture::DecodeFile(pBench->manyFiles[i]); });
}
BENCHMARK(BM_ThumbnailDecodeFloor_1000Qvga)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FitPaint_WvgaInFullHd(benchmark::State& state)
{
    const Bench* pBench = SetUpOrSkip(state);
    if (!pBench)
        return;
    for (auto _ : state)
        pBench->view->RedrawNow();
}
BENCHMARK(BM_FitPaint_WvgaInFullHd)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FitFloor_WvgaInFullHd(benchmark::State& state)
{
    const Bench* pBench = SetUpOrSkip(state);
    if (!pBench)
        return;
    QImage pane(1920, 1080, QImage::Format_RGB32);
    const CScreenCapture& capture = *pBench->oneDoc->GetShownCapture();
    const QRect target = FitIntoBox({ capture.GetWidth(), capture.GetHeight() }, pane.size());
    for (auto _ : state) {
        QPainter painter(&pane);
        capture.Draw(painter, target);
    }
}
BENCHMARK(BM_FitFloor_WvgaInFullHd)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    Bench& b = TheBench();
    b.manyDoc->AttachViews(nullptr);
    b.oneDoc->AttachViews(nullptr);
    b.view.reset();
    b.oneThumbs.reset();
    b.manyThumbs.reset();
    benchmark::Shutdown();
    return 0;
}
