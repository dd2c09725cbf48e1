// CMenuBar: loading the menus and their pictures, opening the popups and watching the open one.
#include "MenuBar.h"

#include "MenuItemStyle.h"
#include "ResourceWidgets.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QStatusTipEvent>

#include <algorithm>

CMenuBar::CMenuBar(QWidget* parent)
    : QWidget(parent)
    , m_target(this)
    , m_pStyle(std::make_unique<CMenuItemStyle>(*this))
{
    setObjectName(QStringLiteral("CMenuBar"));
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setAutoFillBackground(true);
    // The bar takes the focus only when the keyboard asks for the menu (OnKeyMenu).
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

CMenuBar::~CMenuBar()
{
    // The popups go before the style they draw with; no close of theirs reaches the bar then.
    m_pOpenPopup = nullptr;
    for (auto& popup : m_popups)
        popup->disconnect(this);
    for (auto& popup : m_contextPopups)
        popup->disconnect(this);
    m_popups.clear();
    m_contextPopups.clear();
}

void CMenuBar::SetHandlers(CommandHandler onCommand, MenuHandler onInitPopup)
{
    m_onCommand = std::move(onCommand);
    m_onInitPopup = std::move(onInitPopup);
}

// ---- Loading ----

// Every popup, nested ones included, draws its items with the bar's style, is watched while
// it is open, is brought up to date before it opens and reports its commands.
void CMenuBar::WireMenu(QMenu* menu)
{
    menu->setStyle(m_pStyle.get());
    menu->setFont(m_fontMenu);
    menu->installEventFilter(this);
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { OnInitPopup(menu); });
    for (QAction* action : menu->actions()) {
        if (QMenu* sub = action->menu())
            WireMenu(sub);
        else if (const std::uint32_t id = CommandIdOf(action))
            connect(action, &QAction::triggered, this, [this, id] {
                if (m_onCommand)
                    m_onCommand(id);
            });
    }
}

bool CMenuBar::LoadMenuBar(std::uint32_t menuId)
{
    const auto menu = LoadMenuResource(menuId);
    return menu && LoadMenuBar(*menu);
}

bool CMenuBar::LoadMenuBar(const std::vector<MenuEntry>& menu)
{
    ClosePopups();
    for (QAction* action : actions())
        removeAction(action);
    m_popups.clear();
    m_commandIds.clear();
    m_images.clear();
    m_nCurrent = -1;
    m_nHot = -1;
    m_nPressed = -1;
    for (const MenuEntry& entry : menu) {
        if (!entry.IsPopup())
            continue;
        m_popups.push_back(BuildMenu(entry, this));
        QMenu* popup = m_popups.back().get();
        WireMenu(popup);
        connect(popup, &QMenu::aboutToHide, this, [this, popup] {
            if (popup == m_pOpenPopup)
                OnPopupClosed();
        });
        // The bar's actions are its popups, as a menu bar's are.
        addAction(popup->menuAction());
    }
    RefreshSettings();
    return true;
}

bool CMenuBar::LoadMenuImages(std::uint32_t toolbarId)
{
    const auto toolbar = LoadToolbarResource(toolbarId);
    const QImage strip = LoadToolbarBitmap(toolbarId);
    if (!toolbar || strip.isNull())
        return false;
    m_commandIds.clear();
    m_images.clear();
    for (const std::uint16_t item : toolbar->items) {
        if (item == 0)
            continue;
        const int index = static_cast<int>(m_images.size());
        m_commandIds.push_back(item);
        m_images.emplace_back(
            QPixmap::fromImage(strip.copy(index * toolbar->width, 0, toolbar->width, toolbar->height)));
    }
    return true;
}

QIcon CMenuBar::GetCommandImage(std::uint32_t nID) const
{
    const auto it = std::find(m_commandIds.begin(), m_commandIds.end(), nID);
    return nID != 0 && it != m_commandIds.end() ? m_images[static_cast<std::size_t>(it - m_commandIds.begin())]
                                                : QIcon();
}

bool CMenuBar::LoadContextMenu(std::uint32_t menuId)
{
    const auto menu = LoadMenuResource(menuId);
    if (!menu)
        return false;
    m_contextPopups.clear();
    for (const MenuEntry& entry : *menu) {
        if (!entry.IsPopup())
            continue;
        m_contextPopups.push_back(BuildMenu(entry, this));
        WireMenu(m_contextPopups.back().get());
    }
    return true;
}

QMenu* CMenuBar::GetPopup(int nButton) const
{
    return nButton >= 0 && nButton < GetButtonCount() ? m_popups[static_cast<std::size_t>(nButton)].get() : nullptr;
}

QMenu* CMenuBar::GetContextMenu(int nPosition) const
{
    return nPosition >= 0 && static_cast<std::size_t>(nPosition) < m_contextPopups.size()
        ? m_contextPopups[static_cast<std::size_t>(nPosition)].get()
        : nullptr;
}

bool CMenuBar::IsOurMenu(const QObject* object) const
{
    for (const QObject* parent = object; parent; parent = parent->parent())
        if (parent == this)
            return true;
    return false;
}

// ---- Opening and closing ----

void CMenuBar::ShowContextMenu(const QPoint& screenPos, int nPosition)
{
    QMenu* menu = m_contextPopups.empty() ? GetPopup(nPosition) : GetContextMenu(nPosition);
    if (menu)
        menu->popup(screenPos);
}

void CMenuBar::OnInitPopup(QMenu* menu)
{
    // The frame sets the items' enabled and checked states; every item is drawn by the bar's
    // style already.
    if (m_onInitPopup)
        m_onInitPopup(menu);
    if (m_bSelectFirst) {
        // Posted, so that it arrives once the popup is shown: it selects the first item.
        QCoreApplication::postEvent(menu, new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier));
        m_bSelectFirst = false;
    }
}

// The popup title's notice for the status line: no prompt while a title is chosen, and none
// once the menus have closed.
void CMenuBar::SendMenuSelectNotice()
{
    QStatusTipEvent tip { QString() };
    QCoreApplication::sendEvent(this, &tip);
}

void CMenuBar::TrackPopup()
{
    QMenu* popup = GetPopup(m_nCurrent);
    if (!popup || m_pOpenPopup)
        return;
    // The keys go to the popup; the window that had them gets them back when it closes.
    if (hasFocus() && m_pPrevFocus && m_pPrevFocus->isVisible()) {
        const bool bCues = m_bShowCues;
        m_pPrevFocus->setFocus(Qt::OtherFocusReason);
        ShowKeyboardCues(bCues);
    }
    m_bClosedByBar = false;
    m_bSwitching = false;
    m_bEscaped = false;
    SetHot(-1);
    m_nPressed = m_nCurrent;
    repaint();
    SendMenuSelectNotice();

    QRect button(mapToGlobal(GetButtonRect(m_nCurrent).topLeft()), GetButtonRect(m_nCurrent).size());
    if (const QScreen* screen = this->screen())
        button = button.intersected(screen->geometry());
    m_pOpenPopup = popup;
    popup->popup(button.bottomLeft() + QPoint(0, 1));
}

// The popup closed, whatever closed it; the frame's focus is back where it was.
void CMenuBar::OnPopupClosed()
{
    m_pOpenPopup = nullptr;
    m_nPressed = -1;
    update();
    if (!m_bClosedByBar && m_bShowCues && !m_bCuesAlways)
        ShowKeyboardCues(false);
    if (!m_bSwitching)
        SendMenuSelectNotice();
    if (m_bEscaped) {
        m_bEscaped = false;
        SetHot(m_nCurrent);
        TakeFocus();
    }
}

// Closes the open popups from the innermost out.
void CMenuBar::ClosePopups()
{
    while (QWidget* popup = QApplication::activePopupWidget()) {
        if (!IsOurMenu(popup))
            break;
        popup->close();
    }
    if (m_pOpenPopup)
        m_pOpenPopup->close();
}

// Moves from the open popup to another button's: the next one opens once this one has closed.
void CMenuBar::SwitchTo(int nButton, bool bSelectFirst)
{
    m_nPressed = -1;
    m_bClosedByBar = true;
    m_bSwitching = true;
    ClosePopups();
    m_nCurrent = nButton;
    m_bSelectFirst = bSelectFirst;
    gd::desktop::PostMessage(m_target.Handle(), WM_SHOW_POPUP, 0, 0);
}

bool CMenuBar::event(QEvent* event)
{
    if (event->type() == gd::desktop::PostedMessage::EventType()) {
        if (static_cast<const gd::desktop::PostedMessage*>(event)->Message() == WM_SHOW_POPUP) {
            if (m_nCurrent < 0)
                m_nCurrent = GetButtonCount() - 1;
            else if (m_nCurrent >= GetButtonCount())
                m_nCurrent = 0;
            TrackPopup();
        }
        return true;
    }
    return QWidget::event(event);
}

// ---- The open popup's events ----

bool CMenuBar::eventFilter(QObject* watched, QEvent* event)
{
    auto* menu = qobject_cast<QMenu*>(watched);
    if (!menu)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::StatusTip) {
        // A popup is a window of its own, where prompts stop; the frame's status line is the
        // bar's window's.
        QStatusTipEvent tip(static_cast<const QStatusTipEvent*>(event)->tip());
        QCoreApplication::sendEvent(this, &tip);
        return true;
    }
    if (!m_pOpenPopup)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
        return OnPopupKey(menu, static_cast<const QKeyEvent*>(event));
    case QEvent::MouseMove:
        return OnPopupMouseMove(static_cast<const QMouseEvent*>(event)->globalPosition().toPoint());
    case QEvent::MouseButtonPress:
        return static_cast<const QMouseEvent*>(event)->button() == Qt::LeftButton
            && OnPopupMouseDown(static_cast<const QMouseEvent*>(event)->globalPosition().toPoint());
    default:
        return false;
    }
}

bool CMenuBar::OnPopupKey(QMenu* menu, const QKeyEvent* key)
{
    // The key goes to the innermost popup; any other than the bar's own is a nested submenu.
    const bool bNested = menu != m_pOpenPopup;
    const QAction* selected = menu->activeAction();
    switch (key->key()) {
    case Qt::Key_Escape:
        if (bNested)
            return false;
        m_ptLastMouse.reset();
        m_bClosedByBar = true;
        m_bEscaped = true;
        ClosePopups();
        return true;
    case Qt::Key_Left:
        if (bNested)
            return false;
        SwitchTo(m_nCurrent - 1, true);
        return true;
    case Qt::Key_Right:
        if (selected && selected->menu() && selected->isEnabled())
            return false;
        SwitchTo(m_nCurrent + 1, true);
        return true;
    default:
        return false;
    }
}

bool CMenuBar::OnPopupMouseMove(const QPoint& globalPos)
{
    const QPoint pt = mapFromGlobal(globalPos);
    if (m_ptLastMouse == pt)
        return true;
    m_ptLastMouse = pt;
    const int nButton = ButtonAt(pt);
    if (nButton < 0 || nButton == m_nCurrent)
        return false;
    SwitchTo(nButton, false);
    return true;
}

bool CMenuBar::OnPopupMouseDown(const QPoint& globalPos)
{
    if (ButtonAt(mapFromGlobal(globalPos)) != m_nCurrent)
        return false;
    // A click on the open title closes it, and the click goes nowhere else.
    m_nPressed = -1;
    m_bClosedByBar = true;
    m_bSwitching = true;
    ClosePopups();
    return true;
}
