// The drag both panes start, dropped on a test target that takes image/bmp and the file's URL
// as a desktop program would: the bitmap must open as a BMP file.
#include "CaseName.h"
#include "PanesFixture.h"

#include <QBuffer>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImageReader>
#include <QMimeData>
#include <QTest>
#include <QUrl>

namespace {

// Takes drops that carry image/bmp; keeps the bytes and the URLs.
class BmpDropTarget : public QWidget {
public:
    BmpDropTarget() { setAcceptDrops(true); }
    QByteArray bmp;
    QList<QUrl> urls;
    int drops = 0;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        if (event->mimeData()->hasFormat("image/bmp"))
            event->acceptProposedAction();
    }
    void dropEvent(QDropEvent* event) override
    {
        ++drops;
        bmp = event->mimeData()->data("image/bmp");
        urls = event->mimeData()->urls();
        event->acceptProposedAction();
    }
};

class CaptureDragTest : public PanesTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        // Instead of the desktop's loop: the drop arrives at the target as it would from it.
        CCaptureDrag::SetDragLoop([this](QWidget*, std::unique_ptr<QMimeData> data) {
            const QPoint at = m_target.rect().center();
            QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&m_target, &enter);
            if (!enter.isAccepted())
                return;
            QDropEvent drop(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&m_target, &drop);
        });
        m_path = PutPicture("GD_20240101_100000.png", { 24, 32 }, QColor(10, 200, 30));
        ReadCache();
        ShowPanes({ 700, 500 }, 200);
    }
    void TearDown() override { CCaptureDrag::SetDragLoop({}); }
    QWidget* Source() { return std::string(GetParam()) == "Thumbnails" ? Thumbs().viewport() : View().viewport(); }
    void DragBy(const QPoint& move)
    {
        QWidget* source = Source();
        const QPoint from(60, 60);
        QTest::mousePress(source, Qt::LeftButton, Qt::NoModifier, from);
        QMouseEvent moved(QEvent::MouseMove, QPointF(from + move), source->mapToGlobal(QPointF(from + move)),
            Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(source, &moved);
        QTest::mouseRelease(source, Qt::LeftButton, Qt::NoModifier, from + move);
    }

    BmpDropTarget m_target;
    QString m_path;
};

TEST_P(CaptureDragTest, DropGetsABmpFileAndTheFile)
{
    DragBy({ 2 * QApplication::startDragDistance(), 0 });
    ASSERT_EQ(m_target.drops, 1);
    ASSERT_EQ(m_target.urls.size(), 1);
    EXPECT_EQ(m_target.urls.front(), QUrl::fromLocalFile(m_path));
    QBuffer file(&m_target.bmp);
    QImageReader reader(&file, "bmp");
    const QImage dropped = reader.read();
    ASSERT_FALSE(dropped.isNull()) << reader.errorString().toStdString();
    EXPECT_EQ(dropped.size(), QSize(24, 32));
    EXPECT_EQ(dropped.pixel(5, 7), qRgb(10, 200, 30));
}

// A press that moves less than the drag distance is a click, not a drag.
TEST_P(CaptureDragTest, ShortMoveStartsNoDrag)
{
    DragBy({ 1, 0 });
    EXPECT_EQ(m_target.drops, 0);
}

INSTANTIATE_TEST_SUITE_P(Panes, CaptureDragTest, ::testing::Values("Thumbnails", "Screenshot"),
    [](const auto& testCase) { return CaseName(testCase.param); });

} // namespace
