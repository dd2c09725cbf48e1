/*
 * Arms a drag on a left-button press and, once the mouse has travelled the desktop's drag distance
 * with the button still held, offers the document's current capture as copy-only drag data.
 * OnMousePress records where the press happened; OnMouseMove measures from there and disarms;
 * StartDrag builds the data and runs either the loop set through SetDragLoop or a real drag.
 */
#include "CaptureDrag.h"

#include "GlimmerdriftDoc.h"
#include "ScreenCapture.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QWidget>

namespace {

// A function-local static, so one replacement loop serves every CCaptureDrag and starts empty.
CCaptureDrag::DragLoop& TestDragLoop()
{
    static CCaptureDrag::DragLoop loop;
    return loop;
}

} // namespace

void CCaptureDrag::SetDragLoop(DragLoop loop)
{
    TestDragLoop() = std::move(loop);
}

void CCaptureDrag::OnMousePress(const QMouseEvent& event)
{
    m_bArmed = event.button() == Qt::LeftButton;
    m_pressPos = event.position().toPoint();
}

bool CCaptureDrag::OnMouseMove(QWidget* source, const QMouseEvent& event, CGlimmerdriftDoc* pDoc)
{
    if (!(event.buttons() & Qt::LeftButton)) {
        m_bArmed = false;
        return false;
    }
    // Manhattan distance: a press at (10,10) moved to (12,13) covers 2+3=5, still a click where
    // the drag distance is 10.
    if (!m_bArmed || (event.position().toPoint() - m_pressPos).manhattanLength() < QApplication::startDragDistance())
        return false;
    // Disarmed before the drag runs, so further moves of the same press start no second drag.
    m_bArmed = false;
    const CScreenCapture* pCurrent = pDoc ? pDoc->GetCurrent() : nullptr;
    return pCurrent && StartDrag(source, *pCurrent);
}

bool CCaptureDrag::StartDrag(QWidget* source, const CScreenCapture& capture)
{
    std::unique_ptr<QMimeData> data = capture.MakeDragData();
    if (!data)
        return false;
    if (TestDragLoop()) {
        TestDragLoop()(source, std::move(data));
        return true;
    }
    // The toolkit deletes the drag object when the drag has ended.
    auto* drag = new QDrag(source);
    // The drag takes the data over; release keeps the unique_ptr from deleting it as well.
    drag->setMimeData(data.release());
    drag->exec(Qt::CopyAction, Qt::CopyAction);
    return true;
}
