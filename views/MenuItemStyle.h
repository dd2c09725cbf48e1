#pragma once
// How the menu bar's popup items are measured and drawn, in the classic and the flat look, and
// the style that makes the popups use it (every item but the separators is drawn here).
//
// Measuring: the item's text is split at its first tab into a label and an accelerator text.
// With the menu font, height = the label's single-line height, at least 20 pixels; width =
// label + height / 2 + 24, plus accelerator + height / 2 when there is one (integer halves).
// Drawing: a 16-pixel image box vertically centred, the command's picture at left + 2, the
// label from left + 24 to right - height, the accelerator right-aligned in the same rectangle;
// both without access-key underline while the keyboard cues are hidden. The colours are the
// palette's, named as the desktop names its menu colours (MenuColours).

#include <QColor>
#include <QIcon>
#include <QProxyStyle>
#include <QSize>
#include <QString>

class CMenuBar;
class QFontMetrics;
class QPainter;
class QPalette;
class QRect;

// The desktop's menu colours, taken from a palette.
struct MenuColours {
    QColor menu; // a popup's background
    QColor menuText;
    QColor highlight; // a selected item (classic), the frame of one (flat)
    QColor highlightText;
    QColor menuHighlight; // a selected item (flat)
    QColor greyText; // disabled items, the titles of an inactive window
    QColor buttonFace;
    QColor buttonHighlight;
    QColor buttonShadow;

    static MenuColours From(const QPalette& palette);
};

// Text flags for an access key underlined (cues shown) or not.
int MnemonicFlag(bool bShowCues);
// A one-pixel frame just inside `rc`.
void DrawFrame(QPainter& painter, const QRect& rc, const QColor& colour);
// A one-pixel edge just inside `rc`: lit from the top left (raised) or from the bottom right.
void DrawThinEdge(QPainter& painter, const QRect& rc, const MenuColours& colours, bool bSunken);

// A text as drawn: the access-key ampersands taken out ("&&" stays one ampersand).
QString WithoutAccessKeys(const QString& text);
// The size of a popup item of `text` (see the top of this file).
QSize MeasureMenuItem(const QFontMetrics& metrics, const QString& text);

// One popup item as the bar draws it.
struct MenuItemLook {
    QString text; // label, and accelerator after a tab
    QIcon image; // the command's picture; null when it has none
    bool bEnabled = true;
    bool bSelected = false;
    bool bChecked = false;
    bool bSubmenu = false;
    bool bFlat = false;
    bool bShowCues = false;
};
void DrawMenuItem(QPainter& painter, const QRect& rc, const MenuItemLook& item, const MenuColours& colours);

// The style of the bar's popups: the items measured and drawn as above, the panel and its frame
// in the bar's look, disabled items selectable as the desktop's menus allow.
class CMenuItemStyle : public QProxyStyle {
public:
    // What a popup adds to every measured item, as the desktop's menus add the room of a check
    // mark to the items a program draws itself: the gap between the longest label and its
    // accelerator text.
    static constexpr int kCheckMarkRoom = 12;

    explicit CMenuItemStyle(const CMenuBar& bar);

    QSize sizeFromContents(
        ContentsType type, const QStyleOption* option, const QSize& size, const QWidget* widget) const override;
    void drawControl(
        ControlElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const override;
    void drawPrimitive(
        PrimitiveElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;
    int styleHint(
        StyleHint hint, const QStyleOption* option, const QWidget* widget, QStyleHintReturn* returnData) const override;

private:
    const CMenuBar& m_bar;
};
