/*
 * Builds a toolbar from a language-library toolbar record. It first replaces the buttons with one
 * action per record item, then loads the picture strip into the three-state image lists, and only
 * then hands out icons. SetPictures gives the k-th non-separator action picture k of the strip, so
 * the order of the actions must match the order of the pictures.
 */
#include "AlphaToolBar.h"

#include "LanguageResources.h"
#include "ResourceWidgets.h"

#include <QAction>
#include <QIcon>

CAlphaToolBar::CAlphaToolBar(QWidget* parent)
    : QToolBar(parent)
{
}

bool CAlphaToolBar::LoadAlphaToolBar(std::uint32_t nID, bool bColor)
{
    const auto record = LoadToolbarResource(nID);
    if (!record)
        return false;

    // Drops the previous buttons, so repeated loads do not pile up.
    clear();
    m_sizeButton = QSize(record->width + 8, record->height + 7);
    setIconSize(QSize(record->width, record->height));
    for (const std::uint16_t id : record->items) {
        // A separator takes no picture; SetPictures skips separators when counting.
        if (id == 0) {
            addSeparator();
            continue;
        }
        auto* action = new QAction(this);
        action->setObjectName(QString::number(id));
        action->setData(QVariant::fromValue(std::uint32_t { id }));
        addAction(action);
        // The button widget exists only once the action has been added.
        if (QWidget* button = widgetForAction(action))
            button->setMinimumSize(m_sizeButton);
    }

    // The room asked for counts separators too, so it is at least the number of pictures. If this
    // fails, the buttons are left without icons.
    if (!m_images.Create(record->width, record->height, bColor, static_cast<int>(record->items.size()))
        || !m_images.AddBitmap(nID))
        return false;
    SetPictures();
    return true;
}

void CAlphaToolBar::SetPictures()
{
    const CImageList* normal = m_images.GetImageList(CAlphaImageList::Normal);
    const CImageList* hot = m_images.GetImageList(CAlphaImageList::Hot);
    const CImageList* disabled = m_images.GetImageList(CAlphaImageList::Disabled);
    int index = 0;
    for (QAction* action : actions()) {
        if (action->isSeparator())
            continue;
        // The index counts only buttons, so it follows the strip's picture order.
        QIcon icon(normal->GetPixmap(index));
        // A list left empty (no colour) leaves that look to Qt.
        if (const QPixmap picture = hot->GetPixmap(index); !picture.isNull())
            icon.addPixmap(picture, QIcon::Active);
        if (const QPixmap picture = disabled->GetPixmap(index); !picture.isNull())
            icon.addPixmap(picture, QIcon::Disabled);
        action->setIcon(icon);
        ++index;
    }
}
