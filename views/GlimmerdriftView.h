#pragma once
// The screenshot view: the document's shown capture (the live frame in live mode, else the
// current capture) on the background colour, in the sizing mode of the settings
// (PictureLayout.h), scrolling where the picture is larger than the pane.
//
// Every paint reads the document and the settings anew: the background over what is painted,
// in full-screen mode the credit line "Powered by Glimmerdrift 2.1" (silver, italic serif of
// cell height 26, aligned right and bottom 5 pixels inside the pane), then the picture over
// both. The scroll sizes follow the drawn picture at every update and paint: the range is
// the picture's size, the line step 10 and the page step 50 pixels (keys, wheel, arrows and
// the scroll bars' troughs alike).
//
// Keys: Escape leaves full-screen mode; Page Up and Page Down a page up and down; Home and End
// to the left and right end, with Ctrl to the top and bottom; the arrows a line. The wheel
// scrolls, but does nothing with Ctrl or Shift held. Moving the mouse with the left button
// held drags the document's current capture (CaptureDrag.h).
//
// Printing (GlimmerdriftViewPrint.cpp) paints the same way onto the page: the printable area
// is the pane, in the printer's units, and in the zoom modes one picture pixel is one
// reference pixel of the desktop (1/96 inch), so a picture prints at the size it has on screen.

#include "CaptureDrag.h"
#include "RecordingFile.h"

#include <QAbstractScrollArea>
#include <QFont>
#include <QRect>
#include <QTimer>

#include <memory>

class CGlimmerdriftDoc;
class IViewFrame;
class QPainter;
class QPrinter;

class CGlimmerdriftView : public QAbstractScrollArea {
public:
    static constexpr int kLineStep = 10;
    static constexpr int kPageStep = 50;
    static constexpr int kCreditInset = 5;
    static constexpr int kCreditCellHeight = 26;
    static constexpr double kReferenceDpi = 96.0;

    explicit CGlimmerdriftView(QWidget* parent = nullptr);

    void SetDocument(CGlimmerdriftDoc* pDoc) { m_pDoc = pDoc; }
    CGlimmerdriftDoc* GetDocument() const { return m_pDoc; }
    // The main window: its full-screen state and leaving it. May be null.
    void SetFrame(IViewFrame* pFrame) { m_pFrame = pFrame; }

    // The document changed: new scroll sizes, and a repaint when the event loop gets to it.
    void OnUpdate();
    // The same, painted at once (the live timer's frames).
    void RedrawNow();
    // The scroll sizes go back to nothing.
    void ResetScrollSizes();

    // Where the picture is drawn, in the scrolled content's coordinates; empty when nothing is.
    QRect GetPictureRect() const { return m_rcPicture; }
    const QFont& GetCreditFont() const { return m_fontCredit; }

    // ---- Printing (GlimmerdriftViewPrint.cpp) ----
    // The print dialog over the window, then the print. False when cancelled or failed.
    bool OnFilePrint(QPrinter& printer);
    // Prints without asking; where the printer goes nowhere (no printer installed and no
    // file), the print dialog lets the user choose.
    bool OnFilePrintDirect(QPrinter& printer);
    // The print preview over the window.
    void OnFilePrintPreview(QPrinter& printer);
    // One page with the shown capture. False (and a log line) when the printer cannot start.
    bool PrintTo(QPrinter& printer) const;
    // What a page shows, on any painter: the background over `page` and the picture in it.
    // `unitsPerPixel`: the painter's units per picture pixel in the zoom modes.
    void PaintPage(QPainter& painter, const QRect& page, double unitsPerPixel) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    // Scroll bars and ranges for the shown picture in this pane; sets m_rcPicture.
    void UpdateScrollSizes();
    void OnScrollAction(Qt::Orientation orientation, int action);
    void DrawCredit(QPainter& painter, const QColor& background) const;
    // A recording shown plays over and over, each frame for its delay (RecordingFile.h);
    // anything else stops the playing.
    void UpdatePlayback(const CScreenCapture* pShown);
    void OnNextFrame();

    CGlimmerdriftDoc* m_pDoc = nullptr;
    IViewFrame* m_pFrame = nullptr;
    QFont m_fontCredit;
    QRect m_rcPicture;
    CCaptureDrag m_drag;
    QString m_strPlaying; // the recording being played
    std::unique_ptr<gd::store::CRecordingPlayer> m_pPlayer;
    std::size_t m_nFrame = 0;
    QTimer m_playTimer;
};
