// The toolbar's pictures: the normal, hot and disabled lists CAlphaImageList makes from one
// strip at each depth, the embossed disabled look of a 16-colour list, and CAlphaToolBar on the
// language library's main toolbar.

#include "AlphaToolBar.h"
#include "AlphaImageList.h"
#include "ResourceWidgets.h"
#include "UIResourceIds.h"
#include "UiTestSupport.h"

#include <QAction>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using State = CAlphaImageList::State;

// A list that takes the masked 24-bit pictures, as where alpha pictures cannot be drawn.
class C24BitImageList : public CAlphaImageList {
protected:
    bool AlphaPicturesSupported() const override { return false; }
};

// The pixel (x, y) of picture `index` in the list of `state`, with straight alpha.
QRgb PixelOf(const CAlphaImageList& images, int state, int index, int x = 0, int y = 0)
{
    const QImage picture = images.GetImageList(state)->GetImage(index);
    return picture.isNull() ? 0xDEADBEEF : picture.convertToFormat(QImage::Format_ARGB32).pixel(x, y);
}

// One pixel per picture, left to right.
QImage Strip(QImage::Format format, const std::vector<QRgb>& pixels, int height = 1)
{
    QImage strip(static_cast<int>(pixels.size()), height, format);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < strip.width(); ++x)
            strip.setPixel(x, y, pixels[static_cast<std::size_t>(x)]);
    return strip;
}

struct PixelCase {
    const char* name;
    QRgb in;
    QRgb grey;
    QRgb dark;
};

// Grey: 255 × ((0.587·G + 0.299·R + 0.114·B) / 255)^0.5; dark: 255 × (c / 255)^1.4; truncated.
const PixelCase kPixels[] = {
    { "white", qRgb(255, 255, 255), qRgb(255, 255, 255), qRgb(255, 255, 255) },
    { "black", qRgb(0, 0, 0), qRgb(0, 0, 0), qRgb(0, 0, 0) },
    { "mid grey", qRgb(128, 128, 128), qRgb(180, 180, 180), qRgb(97, 97, 97) },
    // Each channel its own weight: red, green and blue swapped would give other values.
    { "orange", qRgb(200, 100, 50), qRgb(177, 177, 177), qRgb(181, 68, 26) },
    { "pink", qRgb(250, 40, 90), qRgb(166, 166, 166), qRgb(248, 19, 59) },
};

TEST(AlphaImageList, ColourPicturesKeepAlphaAndMakeGreyAndDarkCopies)
{
    WidgetApplication();
    CAlphaImageList images;
    EXPECT_FALSE(images.AddBitmap(Strip(QImage::Format_ARGB32, { 0xFF000000 }))); // before Create
    ASSERT_TRUE(images.Create(1, 1, true, 6));
    EXPECT_EQ(images.GetColorDepth(), 32);
    std::vector<QRgb> pixels;
    for (const PixelCase& c : kPixels)
        pixels.push_back(c.in);
    pixels.push_back(qRgba(255, 0, 0, 0)); // transparent
    ASSERT_TRUE(images.AddBitmap(Strip(QImage::Format_ARGB32, pixels)));

    for (int state : { State::Normal, State::Hot, State::Disabled })
        ASSERT_EQ(images.GetImageList(state)->GetImageCount(), static_cast<int>(pixels.size()));
    for (std::size_t i = 0; i < std::size(kPixels); ++i) {
        SCOPED_TRACE(kPixels[i].name);
        const int index = static_cast<int>(i);
        EXPECT_EQ(PixelOf(images, State::Normal, index), kPixels[i].in);
        EXPECT_EQ(PixelOf(images, State::Disabled, index), kPixels[i].grey);
        EXPECT_EQ(PixelOf(images, State::Hot, index), kPixels[i].dark);
    }
    const int transparent = static_cast<int>(std::size(kPixels));
    for (int state : { State::Normal, State::Hot, State::Disabled })
        EXPECT_EQ(qAlpha(PixelOf(images, state, transparent)), 0) << state;
    EXPECT_EQ(images.GetImageList(3), nullptr);

    // Create again: every picture is gone.
    ASSERT_TRUE(images.Create(2, 2, true, 1));
    EXPECT_EQ(images.GetImageList(State::Normal)->GetImageCount(), 0);
    EXPECT_FALSE(images.Create(0, 2, true, 1));
    EXPECT_EQ(images.GetImageWidth(), -1);
    EXPECT_FALSE(images.AddBitmap(Strip(QImage::Format_ARGB32, { 0xFF000000 })));
}

TEST(AlphaImageList, MaskedPicturesKeepEachRowOfAPaddedStripInPlace)
{
    WidgetApplication();
    C24BitImageList images;
    ASSERT_TRUE(images.Create(1, 2, true, 3));
    EXPECT_EQ(images.GetColorDepth(), 24);
    // Three pictures 1 × 2: 9 bytes of pixels in a row of 12. Row 0 and row 1 differ, so a row
    // read from the wrong place shows.
    QImage strip(3, 2, QImage::Format_ARGB32);
    const QRgb rows[2][3] = {
        { kPixels[2].in, kPixels[3].in, qRgba(9, 9, 9, 0) },
        { kPixels[4].in, kPixels[0].in, CAlphaImageList::kMaskColor },
    };
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            strip.setPixel(x, y, rows[y][x]);
    ASSERT_TRUE(images.AddBitmap(strip));

    const PixelCase* expected[2][2] = { { &kPixels[2], &kPixels[3] }, { &kPixels[4], &kPixels[0] } };
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) {
            SCOPED_TRACE(expected[y][x]->name);
            EXPECT_EQ(PixelOf(images, State::Normal, x, 0, y), expected[y][x]->in);
            EXPECT_EQ(PixelOf(images, State::Disabled, x, 0, y), expected[y][x]->grey);
            EXPECT_EQ(PixelOf(images, State::Hot, x, 0, y), expected[y][x]->dark);
        }
    }
    // A transparent pixel stands on the mask colour, and the mask colour is transparent in
    // all three lists (the copies keep it as it is).
    for (int state : { State::Normal, State::Hot, State::Disabled })
        for (int y = 0; y < 2; ++y)
            EXPECT_EQ(qAlpha(PixelOf(images, state, 2, 0, y)), 0) << state << " row " << y;
}

TEST(AlphaImageList, SixteenColoursDrawHotAsNormalAndDisabledEmbossed)
{
    WidgetApplication();
    CAlphaImageList images;
    ASSERT_TRUE(images.Create(8, 8, false, 1));
    EXPECT_EQ(images.GetColorDepth(), 4);
    // A black square at 2..5 on the mask colour.
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(CAlphaImageList::kMaskColor);
    QPainter(&picture).fillRect(2, 2, 4, 4, Qt::black);
    ASSERT_TRUE(images.AddBitmap(picture));
    EXPECT_EQ(images.GetImageList(State::Normal)->GetImageCount(), 1);
    EXPECT_EQ(images.GetImageList(State::Hot)->GetImageCount(), 0);
    EXPECT_EQ(images.GetImageList(State::Disabled)->GetImageCount(), 0);

    const auto draw = [&images](int state, bool& result) {
        QImage target(12, 12, QImage::Format_RGB32);
        target.fill(Qt::white);
        QPainter painter(&target);
        result = images.Draw(painter, 2, 2, state, 0);
        return target;
    };
    bool result = false;
    for (int state : { State::Normal, State::Hot }) {
        const QImage drawn = draw(state, result);
        EXPECT_TRUE(result) << state;
        EXPECT_EQ(drawn.pixel(4, 4), qRgb(0, 0, 0)) << state; // the square
        EXPECT_EQ(drawn.pixel(2, 2), qRgb(255, 255, 255)) << state; // the mask: transparent
    }
    const QPalette palette = QGuiApplication::palette();
    const QImage embossed = draw(State::Disabled, result);
    EXPECT_FALSE(result);
    EXPECT_EQ(embossed.pixel(4, 4), palette.color(QPalette::Dark).rgb()); // shadow in place
    EXPECT_EQ(embossed.pixel(8, 8), palette.color(QPalette::Light).rgb()); // highlight, one down and right
    EXPECT_EQ(embossed.pixel(3, 3), qRgb(255, 255, 255));
    draw(3, result);
    EXPECT_FALSE(result);
}

TEST(AlphaToolBar, LoadsTheMainToolbarWithThreeLooksPerButton)
{
    ScopedDialogTest library;
    ASSERT_TRUE(library.Loaded());
    const auto record = LoadToolbarResource(ids::IDR_MAINFRAME);
    ASSERT_TRUE(record);

    CAlphaToolBar toolbar;
    EXPECT_FALSE(toolbar.LoadAlphaToolBar(4242, true));
    ASSERT_TRUE(toolbar.LoadAlphaToolBar(ids::IDR_MAINFRAME, true));
    const QSize image(record->width, record->height);
    EXPECT_EQ(toolbar.iconSize(), image);
    EXPECT_EQ(toolbar.GetButtonSize(), image + QSize(8, 7));

    const QList<QAction*> actions = toolbar.actions();
    ASSERT_EQ(actions.size(), static_cast<qsizetype>(record->items.size()));
    const CAlphaImageList& images = toolbar.GetAlphaImageList();
    int picture = 0;
    for (qsizetype i = 0; i < actions.size(); ++i) {
        QAction* action = actions[i];
        EXPECT_EQ(action->isSeparator(), record->items[static_cast<std::size_t>(i)] == 0) << i;
        if (action->isSeparator())
            continue;
        EXPECT_EQ(CommandIdOf(action), record->items[static_cast<std::size_t>(i)]);
        const QSize button = toolbar.widgetForAction(action)->minimumSize();
        EXPECT_EQ(button, image + QSize(8, 7)) << i;
        for (const auto& [mode, state] : { std::pair { QIcon::Normal, State::Normal },
                 std::pair { QIcon::Active, State::Hot }, std::pair { QIcon::Disabled, State::Disabled } }) {
            const QImage shown = action->icon()
                                     .pixmap(image, 1.0, mode)
                                     .toImage()
                                     .convertToFormat(QImage::Format_ARGB32_Premultiplied);
            EXPECT_EQ(shown, images.GetImageList(state)->GetImage(picture)) << i << " mode " << mode;
        }
        ++picture;
    }
}

} // namespace
