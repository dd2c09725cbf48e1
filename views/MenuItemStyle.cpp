/*
 * Draws the menu bar's popup items in the classic or the flat look, as a proxy style set on the
 * bar's menus. CMenuItemStyle sizes each item with MeasureMenuItem and paints it with
 * DrawMenuItem. On every paint it asks the bar for the flat setting, the cue setting and the
 * command's picture, so a changed desktop setting shows on the next repaint without a new style.
 * MenuColours::From turns the widget's palette into menu colours once per paint call. DrawFrame,
 * DrawThinEdge and MnemonicFlag also serve the bar's own painting.
 */
#include "MenuItemStyle.h"

#include "MenuBar.h"
#include "ResourceWidgets.h"

#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPolygon>
#include <QRegion>
#include <QStyleOptionMenuItem>
#include <qdrawutil.h>

#include <array>

namespace {

// The image box is drawn 2 px in from the item's left, so it ends at 18, inside the label's start
// of 24.
constexpr int kImageSize = 16;
constexpr int kTextLeft = 24; // the label starts here, right of the image box
// Items are at least this high even with a small font; the item height also sets the right-hand
// room kept for the submenu arrow.
constexpr int kMinItemHeight = 20;
constexpr int kSeparatorHeight = 8;

// The check mark, seven pixels square, as the desktop's menus draw it.
constexpr std::array<const char*, 7> kCheckGlyph { {
    "......#",
    ".....##",
    "#...###",
    "##.###.",
    "#####..",
    ".###...",
    "..#....",
} };

// Centres the glyph in the box, rounding down: a 20 x 20 box puts its origin at (left + 6, top +
// 6). Each '#' becomes one filled pixel.
void DrawCheckGlyph(QPainter& painter, const QRect& box, const QColor& colour)
{
    const int size = static_cast<int>(kCheckGlyph.size());
    const QPoint origin(box.left() + (box.width() - size) / 2, box.top() + (box.height() - size) / 2);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (kCheckGlyph[static_cast<std::size_t>(y)][x] == '#')
                painter.fillRect(origin.x() + x, origin.y() + y, 1, 1, colour);
}

// The 8 x 8 pattern of alternating pixels that fills a checked item's box.
QBrush CheckerBrush(const MenuColours& colours)
{
    // Pixels where x + y is odd take the light colour and the others the face colour, so (0,0) is
    // face and (1,0) is lit. Callers set the brush origin to the box's corner so the pattern
    // starts there.
    QImage pattern(8, 8, QImage::Format_RGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            pattern.setPixelColor(x, y, (x + y) % 2 ? colours.buttonHighlight : colours.buttonFace);
    return QBrush(pattern);
}

// An arrow pointing right, in the last `height` pixels of an item that opens a submenu.
void DrawSubmenuArrow(QPainter& painter, const QRect& rc, const QColor& colour)
{
    // For a rect 20 px high whose right is 199, the centre is cx = 189, cy = top + 10, and the
    // triangle spans cx-2..cx+2 across and cy-4..cy+4 down. save and restore keep the caller's pen
    // and brush.
    const int cx = rc.right() - rc.height() / 2;
    const int cy = rc.top() + rc.height() / 2;
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPolygon(QPolygon({ QPoint(cx - 2, cy - 4), QPoint(cx + 2, cy), QPoint(cx - 2, cy + 4) }));
    painter.restore();
}

void DrawSeparator(QPainter& painter, const QRect& rc, const MenuColours& colours, bool bFlat)
{
    painter.fillRect(rc, colours.menu);
    // The line sits one pixel above the middle: an 8 px separator at top 0 gets its shadow at y =
    // 3 and, in the classic look, its lit line at y = 4. Both lines stop one pixel short of each
    // side.
    const int y = rc.top() + rc.height() / 2 - 1;
    painter.fillRect(rc.left() + 1, y, rc.width() - 2, 1, colours.buttonShadow);
    if (!bFlat) // etched: a lit line below the shadow
        painter.fillRect(rc.left() + 1, y + 1, rc.width() - 2, 1, colours.buttonHighlight);
}

} // namespace

MenuColours MenuColours::From(const QPalette& palette)
{
    MenuColours colours;
    // Every colour but greyText comes from the Active group, whatever the window's state.
    colours.menu = palette.color(QPalette::Active, QPalette::Window);
    colours.menuText = palette.color(QPalette::Active, QPalette::WindowText);
    colours.highlight = palette.color(QPalette::Active, QPalette::Highlight);
    colours.highlightText = palette.color(QPalette::Active, QPalette::HighlightedText);
    // A lighter shade, so that the highlight frame around a flat selection shows.
    colours.menuHighlight = colours.highlight.lighter(125);
    colours.greyText = palette.color(QPalette::Disabled, QPalette::WindowText);
    colours.buttonFace = palette.color(QPalette::Active, QPalette::Button);
    colours.buttonHighlight = palette.color(QPalette::Active, QPalette::Light);
    colours.buttonShadow = palette.color(QPalette::Active, QPalette::Dark);
    return colours;
}

int MnemonicFlag(bool bShowCues)
{
    return bShowCues ? Qt::TextShowMnemonic : Qt::TextHideMnemonic;
}

// Four one-pixel strips on the rect's own outer pixels (right() and bottom() are the last pixels
// inside), so the frame never leaves rc.
void DrawFrame(QPainter& painter, const QRect& rc, const QColor& colour)
{
    painter.fillRect(rc.left(), rc.top(), rc.width(), 1, colour);
    painter.fillRect(rc.left(), rc.bottom(), rc.width(), 1, colour);
    painter.fillRect(rc.left(), rc.top(), 1, rc.height(), colour);
    painter.fillRect(rc.right(), rc.top(), 1, rc.height(), colour);
}

// Sunken swaps the colours. The bottom and right strips are drawn last, so the top-right and
// bottom-left corners take the bottom-right colour.
void DrawThinEdge(QPainter& painter, const QRect& rc, const MenuColours& colours, bool bSunken)
{
    const QColor& topLeft = bSunken ? colours.buttonShadow : colours.buttonHighlight;
    const QColor& bottomRight = bSunken ? colours.buttonHighlight : colours.buttonShadow;
    painter.fillRect(rc.left(), rc.top(), rc.width(), 1, topLeft);
    painter.fillRect(rc.left(), rc.top(), 1, rc.height(), topLeft);
    painter.fillRect(rc.left(), rc.bottom(), rc.width(), 1, bottomRight);
    painter.fillRect(rc.right(), rc.top(), 1, rc.height(), bottomRight);
}

// Drops each ampersand that has a character after it and keeps that character: "&Open" gives
// "Open", "A&&B" gives "A&B". A lone trailing ampersand stays. Measuring uses this because the
// underline takes no width.
QString WithoutAccessKeys(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size())
            ++i; // "&x" shows x underlined, "&&" one ampersand
        shown += text[i];
    }
    return shown;
}

// Width is the label's advance + half the height + kTextLeft, plus the accelerator's advance and
// another half height when there is a tab. With height 20, label 40 and accelerator 30: 40 + 10 +
// 24 = 74, then 74 + 30 + 10 = 114. Without a tab, indexOf gives -1 and left(-1) returns the whole
// text.
QSize MeasureMenuItem(const QFontMetrics& metrics, const QString& text)
{
    const qsizetype tab = text.indexOf('\t');
    const int nHeight = std::max(metrics.height(), kMinItemHeight);
    int nWidth = metrics.horizontalAdvance(WithoutAccessKeys(text.left(tab))) + nHeight / 2 + kTextLeft;
    if (tab >= 0)
        nWidth += metrics.horizontalAdvance(WithoutAccessKeys(text.mid(tab + 1))) + nHeight / 2;
    return { nWidth, nHeight };
}

void DrawMenuItem(QPainter& painter, const QRect& rc, const MenuItemLook& item, const MenuColours& colours)
{
    const int nHeight = rc.height();
    const QRect imageBox(rc.left() + 2, rc.top() + (nHeight - kImageSize) / 2, kImageSize, kImageSize);
    const bool bImage = !item.image.isNull();
    QColor text;
    bool bEmbossed = false;
    // Classic look. A selected row with an image or a check keeps its first 21 px in the menu
    // colour, so the picture's box stays apart from the highlight.
    if (!item.bFlat) {
        painter.fillRect(rc, item.bSelected ? colours.highlight : colours.menu);
        if (item.bSelected && (bImage || item.bChecked))
            painter.fillRect(rc.left(), rc.top(), 21, nHeight, colours.menu);
        // The 20 px box, 2 px taller than the image on each side, is drawn for enabled checked
        // items (checker unless selected, sunken edge) and for selected items with an image
        // (plain, raised edge). A checked item that has an image shows the image instead of the
        // glyph.
        if (item.bEnabled && (item.bChecked || (item.bSelected && bImage))) {
            const QRect box(rc.left(), imageBox.top() - 2, 20, kImageSize + 4);
            painter.setBrushOrigin(box.topLeft());
            painter.fillRect(box, item.bChecked && !item.bSelected ? CheckerBrush(colours) : QBrush(colours.menu));
            if (item.bChecked && !bImage)
                DrawCheckGlyph(painter, box, colours.menuText);
            DrawThinEdge(painter, box, colours, item.bChecked);
        }
        // Disabled and unselected text is embossed: it is drawn first in the light colour offset
        // by (1,1), then in the shadow colour on top.
        if (item.bEnabled)
            text = item.bSelected ? colours.highlightText : colours.menuText;
        else if (item.bSelected)
            text = colours.greyText;
        else
            bEmbossed = true;
    } else {
        // Flat look. A checked item's image box is cleared when the item is selected, and framed
        // one pixel outside the box otherwise.
        if (item.bSelected) {
            painter.fillRect(rc, colours.menuHighlight);
            DrawFrame(painter, rc, colours.highlight);
        } else {
            painter.fillRect(rc, colours.menu);
        }
        if (item.bChecked) {
            if (item.bSelected)
                painter.fillRect(imageBox, colours.menu);
            else
                DrawFrame(painter, imageBox.adjusted(-1, -1, 1, 1), colours.highlight);
            if (!bImage)
                DrawCheckGlyph(painter, imageBox, colours.menuText);
        }
        if (item.bEnabled)
            text = item.bSelected ? colours.highlightText : colours.menuText;
        else
            text = item.bSelected ? colours.buttonShadow : colours.greyText;
    }
    if (bImage) {
        // The picture is taken 16 x 16 at device pixel ratio 1, in the icon's disabled or selected
        // rendering where that applies.
        const QIcon::Mode mode = !item.bEnabled ? QIcon::Disabled : item.bSelected ? QIcon::Selected : QIcon::Normal;
        painter.drawPixmap(imageBox.topLeft(), item.image.pixmap(QSize(kImageSize, kImageSize), 1.0, mode));
    }

    const qsizetype tab = item.text.indexOf('\t');
    const QString label = tab < 0 ? item.text : item.text.left(tab);
    const QString accelerator = tab < 0 ? QString() : item.text.mid(tab + 1);
    // The text stops one item height short of the right edge. The accelerator is right-aligned
    // against that room, and the arrow is drawn in it by widening the rect back by nHeight.
    const QRect rcText(rc.left() + kTextLeft, rc.top(), rc.width() - kTextLeft - nHeight, nHeight);
    const int nFlags = Qt::AlignVCenter | Qt::TextSingleLine | MnemonicFlag(item.bShowCues);
    const auto drawTexts = [&](const QRect& where, const QColor& colour) {
        painter.setPen(colour);
        painter.drawText(where, nFlags | Qt::AlignLeft, label);
        if (!accelerator.isEmpty())
            painter.drawText(where, nFlags | Qt::AlignRight, accelerator);
        if (item.bSubmenu)
            DrawSubmenuArrow(painter, where.adjusted(0, 0, nHeight, 0), colour);
    };
    if (bEmbossed) {
        drawTexts(rcText.translated(1, 1), colours.buttonHighlight);
        drawTexts(rcText, colours.buttonShadow);
    } else {
        drawTexts(rcText, text);
    }
}

// ---- The popups' style ----

CMenuItemStyle::CMenuItemStyle(const CMenuBar& bar)
    : m_bar(bar)
{
}

// Only menu items are measured here. Separators ask for 8 px high and 1 px wide.
QSize CMenuItemStyle::sizeFromContents(
    ContentsType type, const QStyleOption* option, const QSize& size, const QWidget* widget) const
{
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (type != CT_MenuItem || !item)
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    if (item->menuItemType == QStyleOptionMenuItem::Separator)
        return { 1, kSeparatorHeight };
    // The popup adds its widest accelerator text to the whole column itself. Taking each item's
    // own accelerator width out here means it is counted only once; the half-height gap after it
    // stays in.
    QSize measured = MeasureMenuItem(item->fontMetrics, item->text) + QSize(kCheckMarkRoom, 0);
    // The popup adds its widest accelerator text to the whole column itself.
    if (const qsizetype tab = item->text.indexOf('\t'); tab >= 0)
        measured.rwidth() -= item->fontMetrics.horizontalAdvance(item->text.mid(tab + 1));
    return measured;
}

// Only menu items and the empty area are drawn here; every other element goes to the base style.
void CMenuItemStyle::drawControl(
    ControlElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (!item || (element != CE_MenuItem && element != CE_MenuEmptyArea)) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    const MenuColours colours = MenuColours::From(option->palette);
    if (element == CE_MenuEmptyArea) {
        painter->fillRect(option->rect, colours.menu);
        return;
    }
    if (item->menuItemType == QStyleOptionMenuItem::Separator) {
        DrawSeparator(*painter, option->rect, colours, m_bar.IsFlatMenus());
        return;
    }
    MenuItemLook look;
    look.text = item->text;
    // The picture is found from the action at the item's centre, through CommandIdOf and the bar's
    // table; a command without a picture gets a null icon and is drawn with no image.
    if (const auto* menu = qobject_cast<const QMenu*>(widget))
        look.image = m_bar.GetCommandImage(CommandIdOf(menu->actionAt(option->rect.center())));
    look.bEnabled = option->state & State_Enabled;
    look.bSelected = option->state & State_Selected;
    // A non-checkable item's checked flag is ignored.
    look.bChecked = item->checkType != QStyleOptionMenuItem::NotCheckable && item->checked;
    look.bSubmenu = item->menuItemType == QStyleOptionMenuItem::SubMenu;
    look.bFlat = m_bar.IsFlatMenus();
    look.bShowCues = m_bar.KeyboardCuesShown();
    // save and restore keep the item's font from carrying into later drawing.
    painter->save();
    painter->setFont(item->font);
    DrawMenuItem(*painter, option->rect, look, colours);
    painter->restore();
}

void CMenuItemStyle::drawPrimitive(
    PrimitiveElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    switch (element) {
    case PE_PanelMenu:
        painter->fillRect(option->rect, MenuColours::From(option->palette).menu);
        return;
    case PE_FrameMenu:
        // Classic: a raised panel edge; flat: a one-pixel line.
        if (m_bar.IsFlatMenus()) {
            const MenuColours colours = MenuColours::From(option->palette);
            const int nWidth = pixelMetric(PM_MenuPanelWidth, option, widget);
            painter->save();
            painter->setClipRegion(
                QRegion(option->rect).subtracted(option->rect.adjusted(nWidth, nWidth, -nWidth, -nWidth)),
                Qt::IntersectClip);
            painter->fillRect(option->rect, colours.menu);
            painter->restore();
            DrawFrame(*painter, option->rect, colours.buttonShadow);
        } else {
            qDrawWinPanel(painter, option->rect, option->palette, false, nullptr);
        }
        return;
    default:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
}

int CMenuItemStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    switch (metric) {
    // The panel width is 3 in both looks, which is the ring the flat frame clears. With zero
    // margins the items reach the frame.
    case PM_MenuPanelWidth:
        return 3;
    case PM_MenuHMargin:
    case PM_MenuVMargin:
        return 0;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

int CMenuItemStyle::styleHint(
    StyleHint hint, const QStyleOption* option, const QWidget* widget, QStyleHintReturn* returnData) const
{
    // The keyboard selects disabled items too; they show greyed.
    if (hint == SH_Menu_AllowActiveAndDisabled)
        return 1;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}
