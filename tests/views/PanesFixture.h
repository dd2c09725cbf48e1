#pragma once
// The two panes on a real document over a capture cache in a private home, in the splitter as
// the main window holds them, with a frame that records what the panes ask of it and passes the
// document's updates on to them.

#include "GlimmerdriftDoc.h"
#include "GlimmerdriftView.h"
#include "SplitterWndEx.h"
#include "TestEnvironment.h"
#include "ThumbnailView.h"
#include "ViewFrame.h"

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

class QApplication;

class RecordingFrame final : public IViewFrame, public IDocumentViews {
public:
    RecordingFrame(CThumbnailView& thumbs, CGlimmerdriftView& view)
        : m_thumbs(thumbs)
        , m_view(view)
    {
    }
    // IViewFrame
    bool IsFullScreen() const override { return fullScreen; }
    void LeaveFullScreen() override
    {
        ++leaveCalls;
        fullScreen = false;
    }
    void ShowInformation(const QString& text, const QString& caption) override { boxes.push_back({ text, caption }); }
    // IDocumentViews
    void UpdateAllViews() override
    {
        m_thumbs.OnUpdate();
        m_view.OnUpdate();
    }
    void ResetScrollSizes() override { m_view.ResetScrollSizes(); }
    void RedrawScreenshotView() override { m_view.RedrawNow(); }
    IThumbnailList* GetThumbnailView() override { return &m_thumbs; }

    struct Box {
        QString text;
        QString caption;
    };
    bool fullScreen = false;
    int leaveCalls = 0;
    std::vector<Box> boxes;

private:
    CThumbnailView& m_thumbs;
    CGlimmerdriftView& m_view;
};

class PanesTest : public ::testing::Test {
protected:
    // The background colour of the default settings: 0x00FFFFE0.
    static constexpr QRgb kBackground = 0xFFE0FFFF;

    PanesTest();
    ~PanesTest() override;

    QString Cache() const { return m_home.Root() + "/cache"; }
    // A picture file of one colour in the cache, created after the one made before; its path.
    QString PutPicture(const QString& name, const QSize& size, const QColor& colour);
    // A file of these bytes in the cache; its path.
    QString PutFile(const QString& name, const QByteArray& bytes);
    // The document reads the cache; the list is built and its first (newest) capture current.
    void ReadCache();
    // Shows the splitter as a window of `size` and waits until it is exposed. `thumbWidth` 0
    // hides the thumbnail column, so that the screenshot view is as large as the window.
    void ShowPanes(const QSize& size, int thumbWidth);
    // Shows the splitter so that the screenshot view's viewport is `pane`, with the scroll
    // bars the view is expected to show.
    void ShowViewport(const QSize& pane, bool horizontalBar, bool verticalBar);

    CThumbnailView& Thumbs() { return *m_pThumbs; }
    CGlimmerdriftView& View() { return *m_pView; }

    static QImage Grab(QWidget& widget);
    // The smallest rectangle holding every pixel of `picture` that is not `background`.
    static QRect Painted(const QImage& picture, QRgb background = kBackground);

    QApplication& m_app;
    ScopedTestHome m_home;
    CGlimmerdriftDoc m_doc;
    std::unique_ptr<CSplitterWndEx> m_pSplitter;
    CThumbnailView* m_pThumbs; // owned by the splitter
    CGlimmerdriftView* m_pView; // owned by the splitter
    RecordingFrame m_frame;
    std::optional<std::chrono::nanoseconds> m_lastCreated;
};
