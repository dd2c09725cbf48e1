#pragma once
// Widgets from the loaded language library, by resource id (layout: LanguageResources.h).
// Every action and control carries its numeric id as objectName, so code finds it by number.

#include "LanguageResources.h"

#include <QCursor>
#include <QImage>
#include <QKeySequence>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QAction;
class QDialog;
class QMenu;
class QMenuBar;

// The command id an action of a loaded menu carries; 0 for others.
std::uint32_t CommandIdOf(const QAction* action);

// Adds the menu's popups to the bar; false when the library lacks the menu.
bool LoadMenuIntoBar(QMenuBar* bar, std::uint32_t menuId);
// Popup `position` of a menu (the context menu uses 0); null when missing.
std::unique_ptr<QMenu> LoadPopupMenu(std::uint32_t menuId, int position = 0, QWidget* parent = nullptr);
// A menu entry as a QMenu, for a menu bar that draws its own titles and opens the popups.
std::unique_ptr<QMenu> BuildMenu(const MenuEntry& popup, QWidget* parent = nullptr);

// Key sequences and their commands; empty when the library lacks the table.
std::vector<std::pair<QKeySequence, std::uint32_t>> LoadAccelerators(std::uint32_t tableId);

// The dialog layout `templateId`, created with QUiLoader; null when missing or unreadable.
std::unique_ptr<QWidget> LoadDialogTemplate(std::uint32_t templateId, QWidget* parent = nullptr);
// The dialog layout `templateId` built into `dialog` (its title, layout and controls); false
// when the library lacks the template or its top-level widget is not a dialog.
bool LoadDialogTemplateInto(std::uint32_t templateId, QDialog* dialog);
// A control of a loaded dialog by its id (1 is OK, 2 Cancel).
template <typename T = QWidget> T* FindControl(const QWidget* dialog, std::uint32_t controlId)
{
    return dialog ? dialog->findChild<T*>(QString::number(controlId)) : nullptr;
}

// A toolbar's picture strip (32 bits with alpha); null image when missing.
QImage LoadToolbarBitmap(std::uint32_t toolbarId);
// The picture of one command in a toolbar's strip; null image when the toolbar lacks it.
QImage CommandPicture(std::uint32_t toolbarId, std::uint32_t commandId);

// A cursor with its hot spot; nothing when missing.
std::optional<QCursor> LoadCursorFromLibrary(std::uint32_t cursorId);
