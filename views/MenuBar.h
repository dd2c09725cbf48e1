#pragma once
// The main window's menu bar: the main menu and the context menu of the language library,
// with the pictures of a toolbar resource beside the items that have one. The frame hands
// it what it must know of the window (active or not, the Alt key, the system's menu settings)
// and gets every chosen command back through one callback; it refreshes the items' states
// when a menu is about to open.

#include <QMenuBar>
#include <QPoint>

#include <cstdint>
#include <functional>
#include <memory>

class QMenu;

class CMenuBar : public QMenuBar {
public:
    using CommandHandler = std::function<void(std::uint32_t nID)>;
    using MenuHandler = std::function<void(QMenu* menu)>;

    explicit CMenuBar(QWidget* parent = nullptr);
    ~CMenuBar() override;

    // Where chosen commands go, and who brings a menu's items up to date before it opens.
    void SetHandlers(CommandHandler onCommand, MenuHandler onAboutToShow);

    // The top-level popups of the menu resource; false when the library lacks it.
    bool LoadMenuBar(std::uint32_t menuId);
    // Pictures for the items whose command the toolbar resource lists; false when it is missing.
    bool LoadMenuImages(std::uint32_t toolbarId);
    // The popup menu whose first submenu ShowContextMenu shows; false when the library lacks
    // it (the main menu's first popup is used then).
    bool LoadContextMenu(std::uint32_t menuId);

    // The frame became active or inactive.
    void SetActive(bool bActive) { m_bActive = bActive; }
    bool IsActive() const { return m_bActive; }
    // Shows the context menu at a screen position, tracked with the left button.
    void ShowContextMenu(const QPoint& screenPos);
    // Opens the top-level menu whose access key is ch; false when none has it.
    bool FindAccessKey(QChar ch);
    // The system's menu settings changed (font, keyboard cues).
    void RefreshSettings();
    // The keyboard asked for the menu (F10): the first menu is highlighted. False when empty.
    bool OnKeyMenu();
    // The Alt key went down (show) or up (hide): access keys are underlined while it is down.
    void ShowKeyboardCues(bool bShow);
    bool KeyboardCuesShown() const { return m_bCues; }

    QMenu* GetContextMenu() const { return m_pContextMenu.get(); }

private:
    void Wire(QMenu* menu);

    CommandHandler m_onCommand;
    MenuHandler m_onAboutToShow;
    std::unique_ptr<QMenu> m_pContextMenu;
    bool m_bActive = false;
    bool m_bCues = false;
};
