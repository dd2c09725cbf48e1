#include "MenuBar.h"

#include "LanguageResources.h"
#include "ResourceWidgets.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QPixmap>

#include <map>

CMenuBar::CMenuBar(QWidget* parent)
    : QMenuBar(parent)
{
    setObjectName(QStringLiteral("CMenuBar"));
    // Inside the window on every desktop, so the frame can hide it in full-screen mode.
    setNativeMenuBar(false);
}

CMenuBar::~CMenuBar() = default;

void CMenuBar::SetHandlers(CommandHandler onCommand, MenuHandler onAboutToShow)
{
    m_onCommand = std::move(onCommand);
    m_onAboutToShow = std::move(onAboutToShow);
}

// Every popup, nested ones included, refreshes before it opens and reports its commands.
void CMenuBar::Wire(QMenu* menu)
{
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        if (m_onAboutToShow)
            m_onAboutToShow(menu);
    });
    for (QAction* action : menu->actions()) {
        if (QMenu* sub = action->menu())
            Wire(sub);
        else if (const std::uint32_t id = CommandIdOf(action))
            connect(action, &QAction::triggered, this, [this, id] {
                if (m_onCommand)
                    m_onCommand(id);
            });
    }
}

bool CMenuBar::LoadMenuBar(std::uint32_t menuId)
{
    clear();
    if (!LoadMenuIntoBar(this, menuId))
        return false;
    for (QAction* action : actions())
        if (QMenu* menu = action->menu())
            Wire(menu);
    return true;
}

bool CMenuBar::LoadMenuImages(std::uint32_t toolbarId)
{
    const auto toolbar = LoadToolbarResource(toolbarId);
    const QImage strip = LoadToolbarBitmap(toolbarId);
    if (!toolbar || strip.isNull())
        return false;
    std::map<std::uint32_t, QIcon> icons;
    int index = 0;
    for (const std::uint16_t item : toolbar->items) {
        if (item == 0)
            continue;
        icons.emplace(
            item, QIcon(QPixmap::fromImage(strip.copy(index * toolbar->width, 0, toolbar->width, toolbar->height))));
        ++index;
    }
    const auto apply = [&icons](QWidget* owner, auto& self) -> void {
        for (QAction* action : owner->actions()) {
            if (QMenu* sub = action->menu()) {
                self(sub, self);
            } else if (const auto it = icons.find(CommandIdOf(action)); it != icons.end()) {
                action->setIcon(it->second);
            }
        }
    };
    for (QAction* action : actions())
        if (QMenu* menu = action->menu())
            apply(menu, apply);
    return true;
}

bool CMenuBar::LoadContextMenu(std::uint32_t menuId)
{
    m_pContextMenu = LoadPopupMenu(menuId, 0, this);
    if (m_pContextMenu) {
        Wire(m_pContextMenu.get());
        return true;
    }
    return false;
}

void CMenuBar::ShowContextMenu(const QPoint& screenPos)
{
    QMenu* menu = m_pContextMenu.get();
    if (!menu) {
        const QList<QAction*> popups = actions();
        menu = popups.isEmpty() ? nullptr : popups.first()->menu();
    }
    if (menu)
        menu->exec(screenPos);
}

bool CMenuBar::FindAccessKey(QChar ch)
{
    const QString key = QStringLiteral("&") + ch.toLower();
    for (QAction* action : actions()) {
        if (action->menu() && action->text().toLower().contains(key)) {
            setActiveAction(action);
            return true;
        }
    }
    return false;
}

void CMenuBar::RefreshSettings()
{
    // Menus follow the application's font; a changed system font reaches them through Qt.
    setFont(QApplication::font(this));
    updateGeometry();
}

bool CMenuBar::OnKeyMenu()
{
    const QList<QAction*> popups = actions();
    if (popups.isEmpty())
        return false;
    setFocus(Qt::MenuBarFocusReason);
    setActiveAction(popups.first());
    return true;
}

void CMenuBar::ShowKeyboardCues(bool bShow)
{
    m_bCues = bShow;
}
