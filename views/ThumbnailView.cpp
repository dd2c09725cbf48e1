#include "ThumbnailView.h"

#include "GlimmerdriftDoc.h"

#include <QSignalBlocker>

#include <algorithm>

CThumbnailView::CThumbnailView(QWidget* parent)
    : QListWidget(parent)
{
    setObjectName(QStringLiteral("CThumbnailView"));
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QListWidget::currentRowChanged, this, [this](int row) { OnRowChanged(row); });
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { OnClicked(item); });
}

void CThumbnailView::OnUpdate()
{
    viewport()->update();
}

int CThumbnailView::Rebuild()
{
    m_items.clear();
    if (m_pDoc) {
        for (const auto& item : m_pDoc->GetCaptures())
            m_items.push_back(item.get());
    }
    // Newest file first; captures of the same time keep the document's order.
    std::stable_sort(m_items.begin(), m_items.end(),
        [](const CScreenCapture* a, const CScreenCapture* b) { return CScreenCapture::CompareByTime(a, b) < 0; });
    {
        const QSignalBlocker quiet(this);
        clear();
        for (const CScreenCapture* capture : m_items)
            addItem(capture->GetName());
    }
    if (!m_items.empty() && m_pDoc)
        SelectIndex(m_pDoc->GetCurrentIndex());
    return static_cast<int>(m_items.size());
}

void CThumbnailView::MarkRow(int index)
{
    const QSignalBlocker quiet(this);
    setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
}

void CThumbnailView::SelectIndex(int index)
{
    if (index < 0 || index >= count())
        return;
    MarkRow(index);
    scrollToItem(item(index), QAbstractItemView::EnsureVisible);
    if (m_pDoc && !m_pDoc->IsLiveMode())
        m_pDoc->SelectItem(index);
}

void CThumbnailView::DeselectCurrent()
{
    const QSignalBlocker quiet(this);
    clearSelection();
}

CScreenCapture* CThumbnailView::GetItemCapture(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_items.size())
        return nullptr;
    return m_items[static_cast<std::size_t>(index)];
}

int CThumbnailView::IndexOfCapture(const CScreenCapture* capture) const
{
    const auto it = std::find(m_items.begin(), m_items.end(), capture);
    return it == m_items.end() ? 0 : static_cast<int>(it - m_items.begin());
}

void CThumbnailView::OnRowChanged(int row)
{
    if (row >= 0 && m_pDoc && !m_pDoc->IsLiveMode())
        m_pDoc->SelectItem(row);
}

void CThumbnailView::OnClicked(QListWidgetItem* item)
{
    // Outside live mode the row change has told the document already.
    if (item && m_pDoc && m_pDoc->IsLiveMode()) {
        const int index = row(item);
        MarkRow(index);
        m_pDoc->SelectItem(index);
    }
}
