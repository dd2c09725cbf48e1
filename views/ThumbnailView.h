#pragma once
// The thumbnail pane: the document's captures as square thumbnails labelled with their file
// names, newest file first (CScreenCapture::CompareByTime; captures of the same time by name,
// descending). Its rows are the index space in which the document selects captures
// (IThumbnailList).
//
// - The thumbnails are the pane's width less 40 pixels square; a change of width rebuilds them
//   (not a resize to the same width, nor one during a rebuild). Each is drawn once per rebuild:
//   the background colour, the picture fitted into the square and centred (FitIntoBox), a black
//   one-pixel frame along the square's border over the picture's edge.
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

#include <QImage>
#include <QListWidget>
#include <QPixmap>

#include <vector>

class CGlimmerdriftDoc;
class IViewFrame;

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

    // The thumbnail of a capture in a box of that size on that background.
    static QImage DrawThumbnail(const CScreenCapture& capture, const QSize& box, const QColor& background);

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

    CGlimmerdriftDoc* m_pDoc = nullptr;
    IViewFrame* m_pFrame = nullptr;
    std::vector<QPixmap> m_images; // by the capture's position in the document at the last rebuild
    std::vector<CScreenCapture*> m_items; // by row
    int m_nThumbWidth = 0;
    int m_nThumbHeight = 0;
    int m_nLastWidth = 0;
    bool m_bRebuilding = false;
    CCaptureDrag m_drag;
};
