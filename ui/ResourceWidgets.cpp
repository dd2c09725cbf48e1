/*
 * Turns resources of the language library into Qt objects. Menu entries become QMenu trees whose
 * actions carry their command id as object name and as data, and accelerator entries become key
 * sequences. Dialog layouts are read by QUiLoader from an in-memory buffer, and toolbar strips and
 * cursors are decoded from PNG data. Each loader gives null, an empty result or false when the
 * resource is absent.
 */
#include "ResourceWidgets.h"

#include <QAction>
#include <QBuffer>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QUiLoader>

namespace {

void AddEntries(QMenu* menu, const std::vector<MenuEntry>& entries)
{
    for (const MenuEntry& entry : entries) {
        // The function calls itself for popups, so submenus of any depth are built; separators get
        // no id.
        if (entry.separator) {
            menu->addSeparator();
        } else if (entry.IsPopup()) {
            QMenu* sub = menu->addMenu(entry.text);
            AddEntries(sub, entry.items);
        } else {
            // QMenu shows the text after the tab right-aligned, as the accelerator.
            QAction* action = menu->addAction(entry.text);
            // The object name lets lookups by number find the action; the data is what CommandIdOf
            // reads back.
            action->setObjectName(QString::number(entry.id));
            action->setData(QVariant::fromValue(entry.id));
        }
    }
}

// Builds the template's top-level widget into a dialog the caller made, so that a subclass of
// QDialog carries the layout; every other widget is created as usual.
class IntoDialogLoader : public QUiLoader {
public:
    explicit IntoDialogLoader(QDialog* root)
        : m_root(root)
    {
    }
    QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override
    {
        // Only the first parentless widget, the template's root, goes into the given dialog.
        // Clearing m_root lets later parentless widgets be created normally. A root that is not a
        // QDialog gives null, so LoadDialogTemplateInto returns false.
        if (m_root && parent == nullptr) {
            if (className != QLatin1String("QDialog"))
                return nullptr;
            QDialog* root = std::exchange(m_root, nullptr);
            root->setObjectName(name);
            return root;
        }
        return QUiLoader::createWidget(className, parent, name);
    }

private:
    QDialog* m_root;
};

} // namespace

std::uint32_t CommandIdOf(const QAction* action)
{
    // Actions without numeric data, such as a submenu's own action, give 0.
    return action && action->data().canConvert<std::uint32_t>() ? action->data().value<std::uint32_t>() : 0;
}

std::unique_ptr<QMenu> BuildMenu(const MenuEntry& popup, QWidget* parent)
{
    auto menu = std::make_unique<QMenu>(popup.text, parent);
    AddEntries(menu.get(), popup.items);
    return menu;
}

bool LoadMenuIntoBar(QMenuBar* bar, std::uint32_t menuId)
{
    const auto menu = LoadMenuResource(menuId);
    if (!menu)
        return false;
    for (const MenuEntry& popup : *menu)
        bar->addMenu(BuildMenu(popup, bar).release());
    return true;
}

std::unique_ptr<QMenu> LoadPopupMenu(std::uint32_t menuId, int position, QWidget* parent)
{
    const auto menu = LoadMenuResource(menuId);
    // A negative or too large position gives null instead of indexing past the menu.
    if (!menu || position < 0 || static_cast<std::size_t>(position) >= menu->size())
        return nullptr;
    return BuildMenu((*menu)[static_cast<std::size_t>(position)], parent);
}

std::vector<std::pair<QKeySequence, std::uint32_t>> LoadAccelerators(std::uint32_t tableId)
{
    std::vector<std::pair<QKeySequence, std::uint32_t>> keys;
    if (const auto table = LoadAcceleratorTable(tableId))
        for (const AcceleratorEntry& entry : *table)
            keys.emplace_back(QKeySequence(entry.key, QKeySequence::PortableText), entry.command);
    return keys;
}

std::unique_ptr<QWidget> LoadDialogTemplate(std::uint32_t templateId, QWidget* parent)
{
    auto layout = LoadResourceData(ResourceKind::Dialog, templateId);
    if (!layout)
        return nullptr;
    // The buffer reads the layout bytes in place and must stay alive until the load ends.
    QBuffer buffer(&*layout);
    buffer.open(QIODevice::ReadOnly);
    QUiLoader loader;
    return std::unique_ptr<QWidget>(loader.load(&buffer, parent));
}

bool LoadDialogTemplateInto(std::uint32_t templateId, QDialog* dialog)
{
    auto layout = LoadResourceData(ResourceKind::Dialog, templateId);
    if (!layout || !dialog)
        return false;
    QBuffer buffer(&*layout);
    buffer.open(QIODevice::ReadOnly);
    IntoDialogLoader loader(dialog);
    // It succeeds only when the loader returned the supplied dialog itself and not a new widget.
    return loader.load(&buffer, nullptr) == dialog;
}

QImage LoadToolbarBitmap(std::uint32_t toolbarId)
{
    const auto data = LoadResourceData(ResourceKind::ToolbarBitmap, toolbarId);
    return data ? QImage::fromData(*data, "PNG").convertToFormat(QImage::Format_ARGB32) : QImage();
}

QImage CommandPicture(std::uint32_t toolbarId, std::uint32_t commandId)
{
    const auto toolbar = LoadToolbarResource(toolbarId);
    if (!toolbar || commandId == 0)
        return {};
    int index = 0;
    // Zero entries take no slot in the picture strip, so index counts only the nonzero items
    // before the match. For example, with items 10, 0, 20 and width 16, command 20 is cut from x =
    // 16.
    for (const std::uint16_t item : toolbar->items) {
        if (item == commandId)
            return LoadToolbarBitmap(toolbarId).copy(index * toolbar->width, 0, toolbar->width, toolbar->height);
        if (item != 0)
            ++index;
    }
    return {};
}

std::optional<QCursor> LoadCursorFromLibrary(std::uint32_t cursorId)
{
    const auto cursor = LoadCursorResource(cursorId);
    if (!cursor)
        return std::nullopt;
    QPixmap picture;
    if (!picture.loadFromData(cursor->picture, "PNG"))
        return std::nullopt;
    return QCursor(picture, cursor->hotX, cursor->hotY);
}
