#include "ThumbnailView.h"

#include "GlimmerdriftDoc.h"
#include "PictureLayout.h"
#include "StringTable.h"
#include "ViewFrame.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QRegion>
#include <QSignalBlocker>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

// Label editing: the text typed goes to the view, which renames the file and only then sets the
// label; the model never takes the editor's text itself.
class CLabelDelegate final : public QStyledItemDelegate {
public:
    explicit CLabelDelegate(CThumbnailView* view)
        : QStyledItemDelegate(view)
        , m_pView(view)
    {
    }
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        if (const auto* line = qobject_cast<QLineEdit*>(editor))
            m_pView->OnEndLabelEdit(index.row(), line->text());
    }

private:
    CThumbnailView* m_pView;
};

} // namespace

CThumbnailView::CThumbnailView(QWidget* parent)
    : QListWidget(parent)
{
    setObjectName(QStringLiteral("CThumbnailView"));
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setWrapping(true);
    setWordWrap(true);
    setSpacing(4);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    setItemDelegate(new CLabelDelegate(this));
    // The pane starts drags itself (CaptureDrag.h), not the list.
    setDragEnabled(false);

    // The background colour behind the thumbnails and their labels, and the selection shown the
    // same whether or not the pane has the focus.
    QPalette colours = palette();
    colours.setColor(QPalette::Base, BackgroundColor());
    for (const QPalette::ColorRole role : { QPalette::Highlight, QPalette::HighlightedText })
        colours.setColor(QPalette::Inactive, role, colours.color(QPalette::Active, role));
    setPalette(colours);

    // Sized for the widget's first width; the first update sizes them for the pane.
    SetThumbSize(width());
    connect(this, &QListWidget::currentRowChanged, this, [this](int row) { OnRowChanged(row); });
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { OnClicked(item); });
}

void CThumbnailView::SetThumbSize(int paneWidth)
{
    // A pane narrower than the margin still gets thumbnails of one pixel.
    m_nThumbWidth = std::max(1, paneWidth - kThumbMargin);
    m_nThumbHeight = m_nThumbWidth;
}

void CThumbnailView::OnInitialUpdate()
{
    SetThumbSize(width());
    m_nLastWidth = width();
    if (m_pDoc)
        m_pDoc->RefreshThumbnails();
    else
        Rebuild();
}

void CThumbnailView::OnUpdate()
{
    viewport()->update();
}

void CThumbnailView::resizeEvent(QResizeEvent* event)
{
    // The list lays its items out anew for the new size in any case.
    QListWidget::resizeEvent(event);
    const int cx = width();
    if (cx == m_nLastWidth || m_bRebuilding)
        return;
    m_nLastWidth = cx;
    m_bRebuilding = true;
    SetThumbSize(cx);
    Rebuild();
    m_bRebuilding = false;
}

QImage CThumbnailView::DrawThumbnail(const CScreenCapture& capture, const QSize& box, const QColor& background)
{
    QImage thumbnail(box, QImage::Format_RGB32);
    if (thumbnail.isNull())
        return thumbnail;
    const QRect picture = FitIntoBox(QSize(capture.GetWidth(), capture.GetHeight()), box);
    QPainter painter(&thumbnail);
    // The background where the picture leaves room, the picture, then the frame over its edge.
    for (const QRect& margin : QRegion(thumbnail.rect()).subtracted(picture))
        painter.fillRect(margin, background);
    capture.Draw(painter, picture);
    const int w = box.width();
    const int h = box.height();
    for (const QRect& edge : { QRect(0, 0, w, 1), QRect(0, h - 1, w, 1), QRect(0, 0, 1, h), QRect(w - 1, 0, 1, h) })
        painter.fillRect(edge, Qt::black);
    return thumbnail;
}

int CThumbnailView::Rebuild()
{
    const QSize box(m_nThumbWidth, m_nThumbHeight);
    // The captures with their positions in the document, which index the thumbnails, and their
    // files' creation times, read once each: what CScreenCapture::CompareByTime compares.
    struct Entry {
        CScreenCapture* pCapture;
        int position;
        std::optional<CScreenCapture::FileTime> created;
    };
    std::vector<Entry> order;
    if (m_pDoc) {
        for (const auto& item : m_pDoc->GetCaptures()) {
            CScreenCapture::FileTime created;
            order.push_back({ item.get(), static_cast<int>(order.size()),
                item->GetCreationTime(created) ? std::optional(created) : std::nullopt });
        }
    }
    m_images.assign(order.size(), QPixmap());
    // By name, descending, as they are inserted; then newest file first, the same times (and
    // files without one) keeping that order.
    std::stable_sort(order.begin(), order.end(),
        [](const Entry& a, const Entry& b) { return a.pCapture->GetName() > b.pCapture->GetName(); });
    std::stable_sort(order.begin(), order.end(),
        [](const Entry& a, const Entry& b) { return a.created && b.created && *a.created > *b.created; });

    // Every thumbnail is drawn once, into the image list, before the items that show them are
    // inserted (with redrawing off): an icon set on an item already listed would have the list
    // lay itself out again, once per item.
    const QColor background = BackgroundColor();
    for (const Entry& entry : order)
        m_images[static_cast<std::size_t>(entry.position)]
            = QPixmap::fromImage(DrawThumbnail(*entry.pCapture, box, background));

    m_items.clear();
    {
        const QSignalBlocker quiet(this);
        setUpdatesEnabled(false);
        clear();
        setIconSize(box);
        for (const Entry& entry : order) {
            auto* item = new QListWidgetItem(
                QIcon(m_images[static_cast<std::size_t>(entry.position)]), entry.pCapture->GetName());
            item->setFlags(item->flags() | Qt::ItemIsEditable);
            item->setData(kImageIndexRole, entry.position);
            addItem(item);
            m_items.push_back(entry.pCapture);
        }
        setUpdatesEnabled(true);
    }

    if (!m_items.empty() && m_pDoc)
        SelectIndex(m_pDoc->GetCurrentIndex());
    viewport()->update();
    return static_cast<int>(m_images.size());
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
    viewport()->update();
    if (m_pDoc && !m_pDoc->IsLiveMode())
        m_pDoc->SelectItem(index);
}

void CThumbnailView::DeselectCurrent()
{
    const QSignalBlocker quiet(this);
    clearSelection();
    viewport()->update();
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
    // Also in live mode, which the selection ends; a click on the row that is current already
    // makes its capture current again (after live mode, or when none was).
    if (item && m_pDoc) {
        const int index = row(item);
        MarkRow(index);
        m_pDoc->SelectItem(index);
    }
}

void CThumbnailView::OnEndLabelEdit(int row, const QString& text)
{
    CScreenCapture* pCapture = GetItemCapture(row);
    if (!pCapture || text == pCapture->GetName())
        return;
    const int error = pCapture->Rename(text);
    if (error == 0) {
        item(row)->setText(text);
        return;
    }
    if (m_pFrame)
        m_pFrame->ShowInformation(QString::fromLocal8Bit(std::strerror(error)), LoadString(kIdsRenameFailedCaption));
}

void CThumbnailView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        if (m_pFrame)
            m_pFrame->LeaveFullScreen();
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

void CThumbnailView::mousePressEvent(QMouseEvent* event)
{
    m_drag.OnMousePress(*event);
    QListWidget::mousePressEvent(event);
}

void CThumbnailView::mouseMoveEvent(QMouseEvent* event)
{
    // With the left button held the move is the drag's; the list neither drags nor
    // rubber-bands a selection of its own.
    if (event->buttons() & Qt::LeftButton) {
        m_drag.OnMouseMove(this, *event, m_pDoc);
        return;
    }
    QListWidget::mouseMoveEvent(event);
}
