// The screenshot view on a real document: where each sizing mode draws the picture and the
// scroll bars it gives, the keys and the wheel, the credit line of full-screen mode, nothing
// shown, and a printed page.
#include "CaseName.h"
#include "PanesFixture.h"
#include "PdfPages.h"
#include "RegistrySettings.h"

#include <QPrinter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

namespace {

const QColor kPictureColour(0, 0, 255);

struct ModeSettings {
    bool originalSize = false;
    bool scaleToWindow = false;
    bool fitToWidth = false;
    int zoomFactor = 100;
};

void ApplyModes(const ModeSettings& modes)
{
    theSettings.SetBool(SettingId::OriginalSize, modes.originalSize);
    theSettings.SetBool(SettingId::ScaleToWindow, modes.scaleToWindow);
    theSettings.SetBool(SettingId::FitToWidth, modes.fitToWidth);
    theSettings.SetInt(SettingId::ZoomFactor, modes.zoomFactor);
}

constexpr ModeSettings kZoom1 { true, false, false, 100 };
constexpr ModeSettings kFitToWindow { false, true, false, 100 };
constexpr ModeSettings kFitToWidth { false, false, true, 100 };
constexpr ModeSettings Zoom(int factor)
{
    return { false, false, false, factor };
}

struct GeometryCase {
    const char* name;
    QSize picture;
    QSize pane; // the viewport, what the scroll bars leave
    ModeSettings modes;
    QRect drawn; // in the content, before scrolling
    bool horizontalBar;
    bool verticalBar;
};

const GeometryCase kGeometry[] = {
    { "Zoom1Centred", { 240, 320 }, { 800, 600 }, kZoom1, { 280, 140, 240, 320 }, false, false },
    { "FitToWindowTall", { 240, 320 }, { 800, 600 }, kFitToWindow, { 175, 0, 450, 600 }, false, false },
    { "FitToWidthScrollsDown", { 240, 320 }, { 800, 600 }, kFitToWidth, { 0, 0, 800, 1066 }, false, true },
    { "FitToWindowWide", { 640, 480 }, { 400, 600 }, kFitToWindow, { 0, 150, 400, 300 }, false, false },
    { "Zoom200", { 240, 320 }, { 800, 600 }, Zoom(200), { 160, 0, 480, 640 }, false, true },
    { "Zoom150", { 240, 320 }, { 800, 600 }, Zoom(150), { 220, 60, 360, 480 }, false, false },
    { "ZoomOutStep90", { 240, 320 }, { 800, 600 }, Zoom(90), { 292, 156, 216, 288 }, false, false },
    { "ZoomInStep110", { 240, 320 }, { 800, 600 }, Zoom(110), { 268, 124, 264, 352 }, false, false },
    { "AllModesOff100IsOriginalSize", { 240, 320 }, { 800, 600 }, Zoom(100), { 280, 140, 240, 320 }, false, false },
    { "Zoom200LargerBothWays", { 240, 320 }, { 400, 300 }, Zoom(200), { 0, 0, 480, 640 }, true, true },
};

class ViewGeometry : public PanesTest, public ::testing::WithParamInterface<GeometryCase> { };

TEST_P(ViewGeometry, DrawsWhereTheModeSaysWithItsScrollBars)
{
    const GeometryCase& c = GetParam();
    ApplyModes(c.modes);
    PutPicture("GD_20240101_100000.png", c.picture, kPictureColour);
    ReadCache();
    ShowViewport(c.pane, c.horizontalBar, c.verticalBar);

    EXPECT_EQ(View().GetPictureRect(), c.drawn);
    EXPECT_EQ(View().horizontalScrollBar()->isVisible(), c.horizontalBar);
    EXPECT_EQ(View().verticalScrollBar()->isVisible(), c.verticalBar);
    // The scroll range is the picture's size: what the pane does not show.
    EXPECT_EQ(View().horizontalScrollBar()->maximum(), std::max(0, c.drawn.right() + 1 - c.pane.width()));
    EXPECT_EQ(View().verticalScrollBar()->maximum(), std::max(0, c.drawn.bottom() + 1 - c.pane.height()));

    const QImage pane = Grab(*View().viewport());
    EXPECT_EQ(Painted(pane), c.drawn & QRect(QPoint(0, 0), c.pane));
    const QPoint inside = (c.drawn & pane.rect()).center();
    EXPECT_EQ(pane.pixel(inside), kPictureColour.rgb());
}

INSTANTIATE_TEST_SUITE_P(Modes, ViewGeometry, ::testing::ValuesIn(kGeometry),
    [](const auto& testCase) { return CaseName(testCase.param.name); });

// Live mode before its first frame, and a capture whose file is no picture: the background alone,
// and nothing to scroll.
TEST_F(PanesTest, NothingShownLeavesTheBackground)
{
    PutFile("GD_20240101_100000.png", "no picture");
    ApplyModes(kFitToWindow);
    ReadCache();
    ShowPanes({ 400, 300 }, 0);
    ASSERT_NE(m_doc.GetCurrent(), nullptr);
    QApplication::processEvents();
    EXPECT_TRUE(Painted(Grab(*View().viewport())).isEmpty());

    PutPicture("GD_20240101_100001.png", { 240, 320 }, kPictureColour);
    ApplyModes(kZoom1);
    ReadCache();
    ASSERT_FALSE(Painted(Grab(*View().viewport())).isEmpty());
    m_doc.StartLiveMode();
    m_doc.RedrawScreenshotView();
    EXPECT_TRUE(Painted(Grab(*View().viewport())).isEmpty());
    EXPECT_FALSE(View().verticalScrollBar()->isVisible());
}

// A 480 × 640 picture in a 300 × 200 pane scrolls both ways.
class ViewKeys : public PanesTest {
protected:
    void SetUp() override
    {
        ApplyModes(Zoom(200));
        PutPicture("GD_20240101_100000.png", { 240, 320 }, kPictureColour);
        ReadCache();
        ShowViewport({ 300, 200 }, true, true);
        Across().setValue(100);
        Down().setValue(100);
    }
    QScrollBar& Across() { return *View().horizontalScrollBar(); }
    QScrollBar& Down() { return *View().verticalScrollBar(); }
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(&View(), key, modifiers);
    }
    QPoint Position() { return { Across().value(), Down().value() }; }
};

TEST_F(ViewKeys, ScrollByLinePageAndToTheEnds)
{
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QPoint after;
    } steps[] = {
        { Qt::Key_Down, Qt::NoModifier, { 100, 110 } },
        { Qt::Key_Right, Qt::NoModifier, { 110, 110 } },
        { Qt::Key_PageDown, Qt::NoModifier, { 110, 160 } },
        { Qt::Key_PageUp, Qt::NoModifier, { 110, 110 } },
        { Qt::Key_Up, Qt::NoModifier, { 110, 100 } },
        { Qt::Key_Left, Qt::NoModifier, { 100, 100 } },
        { Qt::Key_Home, Qt::ControlModifier, { 100, 0 } }, // Ctrl+Home: to the top
        { Qt::Key_Home, Qt::NoModifier, { 0, 0 } }, // Home: to the left edge
        { Qt::Key_End, Qt::NoModifier, { 480 - 300, 0 } },
        { Qt::Key_End, Qt::ControlModifier, { 480 - 300, 640 - 200 } },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(QKeySequence(step.key | step.modifiers).toString().toStdString());
        Press(step.key, step.modifiers);
        EXPECT_EQ(Position(), step.after);
    }
    // The pane shows the part scrolled to: the picture's bottom right corner.
    EXPECT_EQ(Painted(Grab(*View().viewport())), QRect(0, 0, 300, 200));
    EXPECT_EQ(m_frame.leaveCalls, 0);
    Press(Qt::Key_Escape);
    EXPECT_EQ(m_frame.leaveCalls, 1);
}

TEST_F(ViewKeys, WheelWithCtrlOrShiftDoesNothing)
{
    const auto turn = [this](Qt::KeyboardModifiers modifiers) {
        const QPointF at(150, 100);
        QWheelEvent wheel(at, View().viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, modifiers,
            Qt::NoScrollPhase, false);
        QApplication::sendEvent(View().viewport(), &wheel);
    };
    turn(Qt::ControlModifier);
    turn(Qt::ShiftModifier);
    EXPECT_EQ(Position(), QPoint(100, 100));
    turn(Qt::NoModifier);
    EXPECT_GT(Down().value(), 100);
    EXPECT_EQ(Across().value(), 100);
}

// Full screen, a small picture: the credit line in the bottom right corner, 5 pixels in, silver
// on the background; not there outside full-screen mode.
TEST_F(PanesTest, CreditLineInFullScreen)
{
    PutPicture("GD_20240101_100000.png", { 24, 32 }, kPictureColour);
    ApplyModes(kZoom1);
    ReadCache();
    ShowPanes({ 800, 600 }, 0);
    const QRect picture = View().GetPictureRect();
    ASSERT_EQ(picture, QRect(388, 284, 24, 32));

    EXPECT_EQ(Painted(Grab(*View().viewport())), picture);
    m_frame.fullScreen = true;
    View().RedrawNow();
    const QImage pane = Grab(*View().viewport());
    const QRect corner(412, 316, 388, 284); // right of and below the picture
    const QRect credit = Painted(pane.copy(corner)).translated(corner.topLeft());
    ASSERT_FALSE(credit.isEmpty());
    const int inset = CGlimmerdriftView::kCreditInset;
    // The text's box ends 5 pixels in; its glyphs end at most a few pixels short of that.
    EXPECT_LE(credit.right(), 800 - 1 - inset);
    EXPECT_GE(credit.right(), 800 - 1 - inset - 4);
    EXPECT_LE(credit.bottom(), 600 - 1 - inset);
    EXPECT_GE(credit.bottom(), 600 - 1 - inset - 8);
    EXPECT_GT(credit.width(), 150); // a line of text, not a stray pixel
    EXPECT_LE(credit.height(), CGlimmerdriftView::kCreditCellHeight);
    int silver = 0;
    for (int y = credit.top(); y <= credit.bottom(); ++y)
        for (int x = credit.left(); x <= credit.right(); ++x)
            silver += pane.pixel(x, y) == qRgb(0xC0, 0xC0, 0xC0) ? 1 : 0;
    EXPECT_GT(silver, 50);
    EXPECT_EQ(Painted(pane), picture | credit);
    EXPECT_TRUE(View().GetCreditFont().italic());
    EXPECT_EQ(QFontMetrics(View().GetCreditFont()).height(), CGlimmerdriftView::kCreditCellHeight);
}

// Printed to a PDF file: the page is the pane, in the printer's units.
class ViewPrinting : public PanesTest {
protected:
    // The page printed in the mode, rendered at 48 dots per inch; nothing without pdftoppm.
    std::optional<QImage> Print(const ModeSettings& modes)
    {
        ApplyModes(modes);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(m_home.Root() + "/page.pdf");
        printer.setPageSize(QPageSize(QPageSize::A4));
        EXPECT_TRUE(View().PrintTo(printer));
        return RenderPdfPage(printer.outputFileName(), 48);
    }
    // Where the picture (red, after the PDF's colour conversions) is on the page.
    static QRect Red(const QImage& page)
    {
        QRect red;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                if (const QRgb p = page.pixel(x, y); qRed(p) > 240 && qGreen(p) < 16 && qBlue(p) < 16)
                    red |= QRect(x, y, 1, 1);
        return red;
    }
};

TEST_F(ViewPrinting, PageHoldsThePictureInTheMode)
{
    PutPicture("GD_20240101_100000.png", { 240, 320 }, Qt::red);
    ReadCache();
    const std::optional<QImage> zoom = Print(kZoom1);
    if (!zoom)
        GTEST_SKIP() << kNoPdfRenderer;
    ASSERT_FALSE(zoom->isNull());
    // At its size on screen: 240 pixels of 1/96 inch are 2.5 inches, 120 dots at 48 per inch;
    // centred on the background.
    const QRect small = Red(*zoom);
    EXPECT_NEAR(small.width(), 120, 2);
    EXPECT_NEAR(small.height(), 160, 2);
    EXPECT_NEAR(small.center().x(), zoom->width() / 2, 4);
    EXPECT_NEAR(small.center().y(), zoom->height() / 2, 4);
    EXPECT_EQ(zoom->pixel(small.left() - 20, small.center().y()), kBackground);

    // Fit to window: A4's printable area is relatively taller than 3:4, so the picture takes
    // its width and is centred down.
    const std::optional<QImage> fit = Print(kFitToWindow);
    ASSERT_TRUE(fit && !fit->isNull());
    const QRect large = Red(*fit);
    EXPECT_GT(large.width(), fit->width() * 85 / 100);
    EXPECT_NEAR(large.height() * 3, large.width() * 4, 8);
    EXPECT_NEAR(large.center().y(), fit->height() / 2, 4);
    EXPECT_EQ(fit->pixel(fit->width() / 2, large.top() - 3), kBackground);
}

} // namespace
