#include "ThumbnailView.h"

#include "GlimmerdriftDoc.h"
#include "PictureLayout.h"
#include "StringTable.h"
#include "ViewFrame.h"
#include "WorkerPool.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QRegion>
#include <QSignalBlocker>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cstring>
#include <optional>
#include <unordered_map>

namespace {

// Every item's icon is the empty frame, which sizes it; the thumbnail, once drawn, is painted in
// its place. (Setting each item's icon as its thumbnail arrives would have the list measure the
// item again, once per thumbnail.)
//
// Label editing: the text typed goes to the view, which renames the file and only then sets the
// label; the model never takes the editor's text itself.
class CItemDelegate final : public QStyledItemDelegate {
public:
    explicit CItemDelegate(CThumbnailView* view)
        : QStyledItemDelegate(view)
        , m_pView(view)
    {
    }
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        if (const auto* line = qobject_cast<QLineEdit*>(editor))
            m_pView->OnEndLabelEdit(index.row(), line->text());
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (const QPixmap* thumbnail = m_pView->ThumbnailAt(index.data(CThumbnailView::kImageIndexRole).toInt()))
            option->icon = QIcon(*thumbnail);
    }

private:
    CThumbnailView* m_pView;
};

// Thumbnails are kept in 24 bits a pixel: all a picture drawn on an opaque background needs,
// three quarters of what the screen's format takes. Drawn on a canvas each thread keeps (memory
// freed and taken again for every thumbnail would be faulted in anew each time) and converted
// there, they become pixmaps as they are.
QImage DrawKept(const gd::codec::Picture& picture, const QSize& box, const QColor& background)
{
    thread_local QImage canvas;
    if (canvas.size() != box)
        canvas = QImage(box, QImage::Format_RGB32);
    CThumbnailView::DrawThumbnail(picture, canvas, background);
    return canvas.convertToFormat(QImage::Format_RGB888);
}

QPixmap KeptThumbnail(QImage thumbnail)
{
    return QPixmap::fromImage(std::move(thumbnail), Qt::NoFormatConversion);
}

} // namespace

CThumbnailView::CThumbnailView(QWidget* parent)
    : QListWidget(parent)
    , m_fill(this, [this](int position, QImage thumbnail) { TakeThumbnail(position, std::move(thumbnail)); })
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
    setItemDelegate(new CItemDelegate(this));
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

void CThumbnailView::DrawThumbnail(const gd::codec::Picture& picture, QImage& canvas, const QColor& background)
{
    if (canvas.isNull())
        return;
    const QRect fitted = FitIntoBox(QSize(picture.Width(), picture.Height()), canvas.size());
    QPainter painter(&canvas);
    // The background where the picture leaves room, the picture, then the frame over its edge.
    for (const QRect& margin : QRegion(canvas.rect()).subtracted(fitted))
        painter.fillRect(margin, background);
    picture.Draw(painter, fitted);
    const int w = canvas.width();
    const int h = canvas.height();
    for (const QRect& edge : { QRect(0, 0, w, 1), QRect(0, h - 1, w, 1), QRect(0, 0, 1, h), QRect(w - 1, 0, 1, h) })
        painter.fillRect(edge, Qt::black);
}

const QPixmap* CThumbnailView::ThumbnailAt(int position) const
{
    if (position < 0 || static_cast<std::size_t>(position) >= m_images.size())
        return nullptr;
    const QPixmap& thumbnail = m_images[static_cast<std::size_t>(position)];
    return thumbnail.isNull() ? nullptr : &thumbnail;
}

void CThumbnailView::TakeThumbnail(int position, QImage thumbnail)
{
    if (position < 0 || static_cast<std::size_t>(position) >= m_images.size())
        return;
    m_images[static_cast<std::size_t>(position)] = KeptThumbnail(std::move(thumbnail));
    // Only a row in view is painted again; most thumbnails arrive for rows out of it.
    if (QListWidgetItem* shown = item(m_rows[static_cast<std::size_t>(position)]))
        viewport()->update(visualItemRect(shown));
}

std::vector<int> CThumbnailView::VisibleRows()
{
    // The rows are laid out top to bottom: those above the viewport are passed over, the first
    // one below it ends the search.
    doItemsLayout();
    const QRect shown = viewport()->rect();
    std::vector<int> rows;
    for (int row = 0; row < count(); ++row) {
        const QRect rect = visualItemRect(item(row));
        if (rect.top() > shown.bottom())
            break;
        if (rect.intersects(shown))
            rows.push_back(row);
    }
    return rows;
}

std::vector<CThumbnailView::Listed> CThumbnailView::ListOrder() const
{
    // The captures with their positions in the document, which index the thumbnails, and their
    // files' creation times, read once each: what CScreenCapture::CompareByTime compares.
    struct Entry {
        Listed listed;
        std::optional<CScreenCapture::FileTime> created;
    };
    std::vector<Entry> order;
    if (m_pDoc) {
        for (const auto& item : m_pDoc->GetCaptures()) {
            CScreenCapture::FileTime created;
            order.push_back({ { item.get(), static_cast<int>(order.size()) },
                item->GetCreationTime(created) ? std::optional(created) : std::nullopt });
        }
    }
    // By name, descending, as they are inserted; then newest file first, the same times (and
    // files without one) keeping that order.
    std::stable_sort(order.begin(), order.end(),
        [](const Entry& a, const Entry& b) { return a.listed.pCapture->GetName() > b.listed.pCapture->GetName(); });
    std::stable_sort(order.begin(), order.end(),
        [](const Entry& a, const Entry& b) { return a.created && b.created && *a.created > *b.created; });
    std::vector<Listed> listed;
    listed.reserve(order.size());
    for (const Entry& entry : order)
        listed.push_back(entry.listed);
    return listed;
}

void CThumbnailView::KeepDrawnThumbnails(const std::vector<Listed>& order, const QSize& box, const QColor& background)
{
    // The thumbnails of the last rebuild serve again for pictures that did not change, when
    // they were drawn at this size on this background.
    std::unordered_map<std::uint64_t, QPixmap> drawn;
    if (box == m_drawnBox && background == m_drawnBackground) {
        for (std::size_t i = 0; i < m_images.size(); ++i)
            if (!m_images[i].isNull())
                drawn.emplace(m_serials[i], std::move(m_images[i]));
    }
    m_drawnBox = box;
    m_drawnBackground = background;
    m_images.assign(order.size(), QPixmap());
    m_serials.assign(order.size(), 0);
    for (const Listed& entry : order) {
        const auto position = static_cast<std::size_t>(entry.position);
        m_serials[position] = entry.pCapture->GetPictureSerial();
        if (const auto found = drawn.find(m_serials[position]); found != drawn.end())
            m_images[position] = std::move(found->second);
    }
}

void CThumbnailView::DrawMissingThumbnails(const QSize& box, const QColor& background)
{
    // A picture in memory serves as it is, the others are decoded from their files. The rows in
    // view are drawn before this returns, on this thread and the workers; the rest on the
    // workers, in the list's order, while the list is in use.
    const auto draw = [box, background](const gd::codec::Picture& picture) {
        return DrawKept(picture, box, background);
    };
    const auto positionOf = [this](int row) { return item(row)->data(kImageIndexRole).toInt(); };
    const auto jobOf = [&](int row) {
        const CScreenCapture* pCapture = m_items[static_cast<std::size_t>(row)];
        return CThumbnailFill::Job { positionOf(row), pCapture->GetPath(), pCapture->PictureInMemory() };
    };
    std::vector<CThumbnailFill::Job> now;
    for (const int row : VisibleRows())
        if (!ThumbnailAt(positionOf(row)))
            now.push_back(jobOf(row));
    std::vector<QImage> drawnNow(now.size());
    gd::store::ParallelFor(now.size(), [&](std::size_t i) { drawnNow[i] = CThumbnailFill::Run(now[i], draw); });
    for (std::size_t i = 0; i < now.size(); ++i)
        TakeThumbnail(now[i].position, std::move(drawnNow[i]));
    std::vector<CThumbnailFill::Job> later;
    for (int row = 0; row < count(); ++row)
        if (!ThumbnailAt(positionOf(row)))
            later.push_back(jobOf(row));
    m_fill.Start(std::move(later), draw);
}

int CThumbnailView::Rebuild()
{
    m_fill.Stop();
    const QSize box(m_nThumbWidth, m_nThumbHeight);
    const QColor background = BackgroundColor();
    const std::vector<Listed> order = ListOrder();
    KeepDrawnThumbnails(order, box, background);
    m_emptyFrame = QIcon(KeptThumbnail(DrawKept(gd::codec::Picture(), box, background)));

    // The items are inserted with redrawing off, each with the empty frame (the thumbnails are
    // painted in its place), so that the list lays itself out once.
    m_items.clear();
    m_rows.assign(order.size(), -1);
    {
        const QSignalBlocker quiet(this);
        setUpdatesEnabled(false);
        clear();
        setIconSize(box);
        for (const Listed& entry : order) {
            auto* item = new QListWidgetItem(m_emptyFrame, entry.pCapture->GetName());
            item->setFlags(item->flags() | Qt::ItemIsEditable);
            item->setData(kImageIndexRole, entry.position);
            addItem(item);
            m_rows[static_cast<std::size_t>(entry.position)] = static_cast<int>(m_items.size());
            m_items.push_back(entry.pCapture);
        }
        setUpdatesEnabled(true);
    }

    if (!m_items.empty() && m_pDoc)
        SelectIndex(m_pDoc->GetCurrentIndex());
    DrawMissingThumbnails(box, background);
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
