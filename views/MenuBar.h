#pragma once
// The main window's menu bar: one flat text button per top-level menu of a menu resource of the
// language library, in the main window's top band. The bar opens the popups itself and watches
// the open popup (an event filter on it and its submenus): Left and Right move to the
// neighbouring menu (wrapping around), the mouse moving over another title opens that one,
// Escape leaves the title hot with the bar focused, a click on the open title closes it.
// Access keys are underlined only while they are wanted (Alt held, the keyboard working the
// bar, or the desktop setting AlwaysShowKeyboardCues). Popup items are drawn by the bar
// (MenuItemStyle.h) in the classic or the flat look of the desktop setting FlatMenus, with the
// command's picture from a toolbar resource and the accelerator text right-aligned.
//
// The frame hands the bar what it must know of the window (active or not, the Alt key, the
// keyboard-menu key, a changed desktop setting) and gets every chosen command back through one
// callback; a second one brings a popup's items up to date when it is about to open. It also
// shows the frame's context menu. User-interface thread only.

#include "LanguageResources.h"
#include "WindowMessages.h"

#include <QFont>
#include <QIcon>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CMenuItemStyle;
class QMenu;

class CMenuBar : public QWidget {
public:
    using CommandHandler = std::function<void(std::uint32_t nID)>;
    using MenuHandler = std::function<void(QMenu* menu)>;

    // Posted to the bar itself: open the popup of the current button once the one open now has
    // closed. A current button before the first means the last, one past the last the first.
    static constexpr unsigned WM_SHOW_POPUP = 2825;

    explicit CMenuBar(QWidget* parent = nullptr);
    ~CMenuBar() override;

    // Where chosen commands go, and who brings a popup's items up to date before it opens.
    void SetHandlers(CommandHandler onCommand, MenuHandler onInitPopup);

    // One button per top-level popup of the menu resource (or of `menu`), then RefreshSettings;
    // false when the library lacks the menu (the bar keeps what it had).
    bool LoadMenuBar(std::uint32_t menuId);
    bool LoadMenuBar(const std::vector<MenuEntry>& menu);
    // The pictures of the commands a toolbar resource lists, for the popup items; false when
    // the resource or its picture strip is missing.
    bool LoadMenuImages(std::uint32_t toolbarId);
    // The menu whose popups ShowContextMenu shows; false when the library lacks it (the main
    // menu's popups are shown then).
    bool LoadContextMenu(std::uint32_t menuId);

    // The window's keyboard-menu command: no character for Alt alone or F10 (the bar takes the
    // focus with the first title hot, or gives it back when it has it; true), a space for
    // Alt+Space (the bar gives way to the window menu; false). Any other character: false.
    // A hidden bar (full-screen mode) takes nothing.
    bool OnKeyMenu(QChar ch = QChar());
    // Opens the popup whose title has the access key `ch` (any case) with its first item
    // selected, once the events posted before have been handled; false when no title has it
    // or the bar is hidden.
    bool FindAccessKey(QChar ch);
    // Alt went down (show) or up (hide). Hiding is ignored while the desktop wants the access
    // keys underlined always.
    void ShowKeyboardCues(bool bShow);
    // The main window became active or inactive; inactive titles are drawn grey.
    void SetActive(bool bActive);
    // Reads the desktop's menu settings (flat menus, cues always shown) and the menu font again
    // and sizes the bar to its buttons.
    void RefreshSettings();
    // Shows popup `nPosition` of the context menu (of the main menu when there is none) at a
    // screen point.
    void ShowContextMenu(const QPoint& screenPos, int nPosition = 0);

    // ---- State ----
    int GetButtonCount() const { return static_cast<int>(m_popups.size()); }
    QRect GetButtonRect(int nButton) const;
    QMenu* GetPopup(int nButton) const;
    // The button whose popup is open or about to open; -1 before the first.
    int GetCurrentButton() const { return m_nCurrent; }
    // The title drawn hot (keyboard focus or mouse over it); -1 when none is.
    int GetHotButton() const { return m_nHot; }
    // The bar's popup open now; null when none is (the context menu does not count).
    QMenu* GetOpenPopup() const { return m_pOpenPopup; }
    QMenu* GetContextMenu(int nPosition = 0) const;
    bool KeyboardCuesShown() const { return m_bShowCues; }
    bool IsActive() const { return m_bActive; }
    bool IsFlatMenus() const { return m_bFlatMenus; }
    bool IsCuesAlways() const { return m_bCuesAlways; }
    const QFont& GetMenuFont() const { return m_fontMenu; }
    // The picture of a command for its menu items; a null icon when the resource has none.
    QIcon GetCommandImage(std::uint32_t nID) const;

    QSize sizeHint() const override { return m_size; }
    QSize minimumSizeHint() const override { return m_size; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // Opening and closing popups (MenuBar.cpp).
    void WireMenu(QMenu* menu);
    void OnInitPopup(QMenu* menu);
    void TrackPopup();
    void OnPopupClosed();
    void SwitchTo(int nButton, bool bSelectFirst);
    void ClosePopups();
    void SendMenuSelectNotice();
    bool IsOurMenu(const QObject* object) const;
    bool OnPopupKey(QMenu* menu, const QKeyEvent* key);
    bool OnPopupMouseMove(const QPoint& globalPos);
    bool OnPopupMouseDown(const QPoint& globalPos);

    // Keyboard and focus (MenuBarKeyboard.cpp).
    void TakeFocus();
    void GiveFocusBack();
    void SetHot(int nButton);

    // Drawing and size (MenuBarPaint.cpp).
    void LayoutButtons();
    int ButtonAt(const QPoint& pos) const;

    CommandHandler m_onCommand;
    MenuHandler m_onInitPopup;
    gd::desktop::MessageTarget m_target;
    // Declared before the menus that draw with it, so that it outlives them.
    std::unique_ptr<CMenuItemStyle> m_pStyle;
    std::vector<std::unique_ptr<QMenu>> m_popups; // the menu shown in the bar, one per button
    std::vector<std::unique_ptr<QMenu>> m_contextPopups;
    std::vector<QRect> m_buttonRects;
    QSize m_size;
    QFont m_fontMenu;

    std::vector<std::uint32_t> m_commandIds; // the command of each image, in image order
    std::vector<QIcon> m_images;

    int m_nCurrent = -1;
    int m_nHot = -1;
    int m_nPressed = -1;
    QMenu* m_pOpenPopup = nullptr;
    std::optional<QPoint> m_ptLastMouse; // bar coordinates, while a popup is open
    QPointer<QWidget> m_pPrevFocus;
    bool m_bSelectFirst = false;
    bool m_bShowCues = true;
    bool m_bClosedByBar = false;
    bool m_bSwitching = false;
    bool m_bEscaped = false; // Escape closed the popup: the title stays hot, the bar focused
    bool m_bFlatMenus = false;
    bool m_bCuesAlways = false;
    bool m_bActive = true;
};
