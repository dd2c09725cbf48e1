/*
 * Builds two panes in an owned splitter, points both at one document and a recording frame, and
 * writes test files into a cache folder under the private home. The constructor wires document,
 * panes and frame before any test runs; the destructor detaches them before the splitter goes.
 * PutPicture orders the creation times of successive pictures. ShowPanes and ShowViewport size the
 * window so the screenshot view gets an exact area, and Painted bounds the drawn pixels.
 */
#include "PanesFixture.h"

#include "FileTimes.h"
#include "RegistrySettings.h"
#include "WidgetApplication.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QTest>

// The panes take the splitter as parent, so deleting the splitter deletes them.
PanesTest::PanesTest()
    : m_app(WidgetApplication())
    , m_pSplitter(std::make_unique<CSplitterWndEx>())
    , m_pThumbs(new CThumbnailView(m_pSplitter.get()))
    , m_pView(new CGlimmerdriftView(m_pSplitter.get()))
    , m_frame(*m_pThumbs, *m_pView)
{
    EXPECT_TRUE(QDir().mkpath(Cache()));
    theSettings.SetString(SettingId::CaptureCache, Cache());
    m_pSplitter->setChildrenCollapsible(false);
    m_pSplitter->setStretchFactor(0, 0);
    m_pSplitter->setStretchFactor(1, 1);
    m_pThumbs->SetDocument(&m_doc);
    m_pThumbs->SetFrame(&m_frame);
    m_pView->SetDocument(&m_doc);
    m_pView->SetFrame(&m_frame);
    m_doc.AttachViews(&m_frame);
}

PanesTest::~PanesTest()
{
    // Detaching first keeps the document from calling panes that the reset destroys.
    m_doc.AttachViews(nullptr);
    m_pSplitter.reset();
}

QString PanesTest::PutPicture(const QString& name, const QSize& size, const QColor& colour)
{
    const QString path = Cache() + '/' + name;
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    // Waits until this file's creation time is later than the previous picture's, then records it
    // for the next call.
    EXPECT_TRUE(WriteCreatedAfter(m_lastCreated, path, [&] { return picture.save(path); })) << name.toStdString();
    m_lastCreated = FileCreationTime(path);
    return path;
}

QString PanesTest::PutFile(const QString& name, const QByteArray& bytes)
{
    const QString path = Cache() + '/' + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()) << name.toStdString();
    return path;
}

void PanesTest::ReadCache()
{
    m_doc.OnNewDocument();
    m_pThumbs->OnInitialUpdate();
}

void PanesTest::ShowPanes(const QSize& size, int thumbWidth)
{
    // Hidden before showing, so the screenshot view spans the whole window from its first layout.
    if (thumbWidth == 0)
        m_pSplitter->HideColumn(0);
    m_pSplitter->resize(size);
    m_pSplitter->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pSplitter.get()));
    if (thumbWidth > 0) {
        m_pSplitter->SetColumnWidth(0, thumbWidth);
        ASSERT_EQ(m_pThumbs->width(), thumbWidth);
    }
}

void PanesTest::ShowViewport(const QSize& pane, bool horizontalBar, bool verticalBar)
{
    const int barWidth = m_pView->verticalScrollBar()->sizeHint().width();
    const int barHeight = m_pView->horizontalScrollBar()->sizeHint().height();
    // With both bars, a pane of 400 × 300 asks for a window of 400 plus the bar's width by 300
    // plus its height.
    ShowPanes(pane + QSize(verticalBar ? barWidth : 0, horizontalBar ? barHeight : 0), 0);
    m_pView->OnUpdate();
    QApplication::processEvents();
    ASSERT_EQ(m_pView->viewport()->size(), pane);
}

QImage PanesTest::Grab(QWidget& widget)
{
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QRect PanesTest::Painted(const QImage& picture, QRgb background)
{
    // Starts null, and uniting with each pixel grows it; pixels at (2, 3) and (5, 1) give QRect(2,
    // 1, 4, 3).
    QRect painted;
    for (int y = 0; y < picture.height(); ++y) {
        // Reads each scan line as QRgb, so the picture must be 32-bit, as Grab makes it.
        const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            if (row[x] != background)
                painted |= QRect(x, y, 1, 1);
    }
    return painted;
}
