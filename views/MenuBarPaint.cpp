// CMenuBar: the buttons' places, the bar's drawing in the classic and the flat look, the mouse
// over the bar and the desktop settings the drawing follows.
#include "MenuBar.h"

#include "MenuItemStyle.h"
#include "RegistrySettings.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace {

// Room around a title inside its button.
constexpr int kButtonMarginX = 6;
constexpr int kButtonMarginY = 3;

} // namespace

void CMenuBar::RefreshSettings()
{
    m_bFlatMenus = theSettings.GetBool(SettingId::FlatMenus);
    m_bCuesAlways = theSettings.GetBool(SettingId::AlwaysShowKeyboardCues);
    if (m_bShowCues != m_bCuesAlways) {
        m_bShowCues = m_bCuesAlways;
        repaint();
    }
    m_fontMenu = QApplication::font("QMenu");
    setFont(m_fontMenu);
    for (const auto& popup : m_popups)
        popup->setFont(m_fontMenu);
    for (const auto& popup : m_contextPopups)
        popup->setFont(m_fontMenu);
    LayoutButtons();
    update();
}

void CMenuBar::LayoutButtons()
{
    const QFontMetrics metrics(m_fontMenu);
    const int nHeight = metrics.height() + 2 * kButtonMarginY;
    m_buttonRects.clear();
    int x = 0;
    for (const auto& popup : m_popups) {
        const int nWidth = metrics.size(Qt::TextSingleLine | Qt::TextShowMnemonic, popup->title()).width();
        m_buttonRects.emplace_back(x, 0, nWidth + 2 * kButtonMarginX, nHeight);
        x += m_buttonRects.back().width();
    }
    // The bar is as large as its buttons: the right and bottom of the last one.
    m_size = m_buttonRects.empty() ? QSize(0, nHeight)
                                   : QSize(m_buttonRects.back().right() + 1, m_buttonRects.back().bottom() + 1);
    updateGeometry();
}

QRect CMenuBar::GetButtonRect(int nButton) const
{
    return nButton >= 0 && static_cast<std::size_t>(nButton) < m_buttonRects.size()
        ? m_buttonRects[static_cast<std::size_t>(nButton)]
        : QRect();
}

int CMenuBar::ButtonAt(const QPoint& pos) const
{
    for (std::size_t i = 0; i < m_buttonRects.size(); ++i)
        if (m_buttonRects[i].contains(pos))
            return static_cast<int>(i);
    return -1;
}

void CMenuBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(m_fontMenu);
    const MenuColours colours = MenuColours::From(palette());
    const int nTextFlags = Qt::AlignCenter | Qt::TextSingleLine | MnemonicFlag(m_bShowCues);
    for (int i = 0; i < GetButtonCount(); ++i) {
        const QRect rc = GetButtonRect(i);
        const bool bLit = i == m_nHot || i == m_nPressed;
        QRect rcText = rc;
        QColor text;
        if (m_bFlatMenus) {
            if (bLit) {
                painter.fillRect(rc, colours.menuHighlight);
                DrawFrame(painter, rc, colours.highlight);
            }
            text = !m_bActive ? colours.greyText : bLit ? colours.highlightText : colours.menuText;
        } else {
            // A flat toolbar's button: raised under the mouse or the keyboard, sunken while open.
            if (i == m_nPressed) {
                DrawThinEdge(painter, rc, colours, true);
                rcText.translate(1, 1);
            } else if (bLit) {
                DrawThinEdge(painter, rc, colours, false);
            }
            text = m_bActive ? colours.menuText : colours.greyText;
        }
        painter.setPen(text);
        painter.drawText(rcText, nTextFlags, GetPopup(i)->title());
    }
}

void CMenuBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // The click opens the title's popup and goes no further.
    const int nButton = ButtonAt(event->position().toPoint());
    if (nButton < 0)
        return;
    m_nCurrent = nButton;
    m_bSelectFirst = false;
    TrackPopup();
}

void CMenuBar::mouseMoveEvent(QMouseEvent* event)
{
    const int nButton = ButtonAt(event->position().toPoint());
    if (nButton >= 0 || !hasFocus())
        SetHot(nButton);
}

void CMenuBar::leaveEvent(QEvent* event)
{
    if (!hasFocus())
        SetHot(-1);
    QWidget::leaveEvent(event);
}
