#pragma once
// The drag both panes start: when the mouse moves with the left button held, the document's
// current capture goes out as its file's URL, as a BMP file under image/bmp and as the
// picture (CScreenCapture::MakeDragData), with copy as the only effect. A drag starts once
// the mouse has moved the desktop's drag distance from where the button went down, so that a
// click that jitters by a pixel stays a click; one press starts at most one drag.

#include <QPoint>

#include <functional>
#include <memory>

class CGlimmerdriftDoc;
class CScreenCapture;
class QMimeData;
class QMouseEvent;
class QWidget;

class CCaptureDrag {
public:
    // The button went down (any button: only the left one arms a drag).
    void OnMousePress(const QMouseEvent& event);
    // The mouse moved: starts the drag of the document's current capture when it is time.
    // True when a drag ran.
    bool OnMouseMove(QWidget* source, const QMouseEvent& event, CGlimmerdriftDoc* pDoc);

    // Runs a drag of the capture from `source`; returns when it was dropped or cancelled.
    // False when the capture has no picture, and then no drag starts.
    static bool StartDrag(QWidget* source, const CScreenCapture& capture);

    // Test seam: replaces the desktop's drag loop (which under the offscreen platform returns
    // at once); gets what the drag offers. An empty function restores the real loop.
    using DragLoop = std::function<void(QWidget* source, std::unique_ptr<QMimeData> data)>;
    static void SetDragLoop(DragLoop loop);

private:
    QPoint m_pressPos;
    bool m_bArmed = false;
};
