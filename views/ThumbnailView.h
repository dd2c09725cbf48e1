#pragma once
// The thumbnail pane: the document's captures as square thumbnails labelled with their file
// names, newest file first (CScreenCapture::CompareByTime; captures of the same time by name,
// descending). Its rows are the index space in which the document selects captures
// (IThumbnailList).
//
// - The thumbnails are the pane's width less 40 pixels square; a change of width rebuilds them
//   (not a resize to the same width, nor one during a rebuild). Each is drawn once for its size
//   and background: the background colour, the picture fitted into the square and centred
//   (FitIntoBox), a black one-pixel frame along the square's border over the picture's edge. A
//   rebuild keeps the thumbnails drawn at the same size of the pictures that did not change
//   (CScreenCapture::GetPictureSerial), draws those the pane shows before it returns, and has
//   the rest drawn on the worker threads: they fill in from the top while the list is in use,
//   and a row whose thumbnail is not there yet shows the empty frame. The list keeps the
//   thumbnails, not the pictures: a capture's picture is decoded to draw it and then left to
//   the capture.
// - A row that becomes selected (keys, mouse, Rebuild, SelectIndex) makes that capture current
//   through the document's SelectItem, except in live mode; a click on a row does so in live
//   mode too, which ends live mode. The selection shows also while the pane has no focus.
// - Labels can be edited (F2, or a click on the selected row). The list never takes the text
//   itself: the capture's file is renamed, and only then the label changes; a failed rename shows
//   the system's message for the error in a box captioned with text 164, and the label stays.
// - Escape asks the main window to leave full-screen mode and goes no further.
// - Moving the mouse with the left button held drags the current capture (CaptureDrag.h).

#include "CaptureDrag.h"
#include "DocumentPorts.h"
#include "ThumbnailFill.h"

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QListWidget>
#include <QPixmap>

#include <cstdint>
#include <vector>

class CGlimmerdriftDoc;
class IViewFrame;
namespace gd::codec {
class Picture;
}

class CThumbnailView : public QListWidget, public IThumbnailList {
public:
    static constexpr int kThumbMargin = 40; // the pane's width less this is the thumbnail's side
    static constexpr std::uint32_t kIdsRenameFailedCaption = 164;
    // An item's image index: its capture's position in the document at the last rebuild, which
    // indexes the thumbnails. (Its capture is GetItemCapture of its row.)
    static constexpr int kImageIndexRole = Qt::UserRole;

    explicit CThumbnailView(QWidget* parent = nullptr);

    void SetDocument(CGlimmerdriftDoc* pDoc) { m_pDoc = pDoc; }
    CGlimmerdriftDoc* GetDocument() const { return m_pDoc; }
    // The main window: leaving full-screen mode and the rename error box. May be null.
    void SetFrame(IViewFrame* pFrame) { m_pFrame = pFrame; }

    // The first update: thumbnails sized to the pane, the list built and the current capture
    // selected (the document's RefreshThumbnails, which keeps its count).
    void OnInitialUpdate();
    // The document changed: repaint (the list itself changes only through Rebuild).
    void OnUpdate();

    int GetThumbWidth() const { return m_nThumbWidth; }
    int GetThumbHeight() const { return m_nThumbHeight; }

    // The thumbnail of a picture on that background, drawn over the whole of `canvas` (a 32-bit
    // RGB picture of the thumbnail's size). Safe on any thread.
    static void DrawThumbnail(const gd::codec::Picture& picture, QImage& canvas, const QColor& background);
    // The thumbnail drawn for a capture's position in the document at the last rebuild; null
    // while it is still being drawn.
    const QPixmap* ThumbnailAt(int position) const;
    // Whether thumbnails of the last rebuild are still being drawn.
    bool ThumbnailsPending() const { return m_fill.IsRunning(); }

    // Ends a label edit of the row with the text typed: renames the capture's file, then the
    // label. Nothing happens for the text the label already has.
    void OnEndLabelEdit(int row, const QString& text);

    // IThumbnailList
    int Rebuild() override;
    void SelectIndex(int index) override;
    void DeselectCurrent() override;
    CScreenCapture* GetItemCapture(int index) const override;
    int IndexOfCapture(const CScreenCapture* capture) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    // Marks the row selected and current without a notification of its own.
    void MarkRow(int index);
    void OnRowChanged(int row);
    void OnClicked(QListWidgetItem* item);
    void SetThumbSize(int paneWidth);
    // A capture and its position in the document.
    struct Listed {
        CScreenCapture* pCapture;
        int position;
    };
    // The document's captures in the list's order.
    std::vector<Listed> ListOrder() const;
    // m_images and m_serials for the captures in order, with the thumbnails already drawn of
    // their pictures at this size on this background.
    void KeepDrawnThumbnails(const std::vector<Listed>& order, const QSize& box, const QColor& background);
    // Those in view at once, the rest on the workers.
    void DrawMissingThumbnails(const QSize& box, const QColor& background);
    // The rows the viewport shows now, top first.
    std::vector<int> VisibleRows();
    void TakeThumbnail(int position, QImage thumbnail);

    CGlimmerdriftDoc* m_pDoc = nullptr;
    IViewFrame* m_pFrame = nullptr;
    // By the capture's position in the document at the last rebuild: its thumbnail (null while
    // not drawn) and the serial of the picture it shows.
    std::vector<QPixmap> m_images;
    std::vector<std::uint64_t> m_serials;
    QSize m_drawnBox; // what m_images were drawn for
    QColor m_drawnBackground;
    QIcon m_emptyFrame; // every item's icon: a thumbnail not drawn yet shows as this
    CThumbnailFill m_fill;
    std::vector<CScreenCapture*> m_items; // by row
    std::vector<int> m_rows; // by the capture's position in the document
    int m_nThumbWidth = 0;
    int m_nThumbHeight = 0;
    int m_nLastWidth = 0;
    bool m_bRebuilding = false;
    CCaptureDrag m_drag;
};
