#include "GlimmerdriftView.h"

#include "GlimmerdriftDoc.h"

#include <QPainter>

CGlimmerdriftView::CGlimmerdriftView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CGlimmerdriftView"));
    // Every pixel is painted here; Qt need not clear the pane first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
}

void CGlimmerdriftView::OnUpdate()
{
    update();
}

void CGlimmerdriftView::RedrawNow()
{
    repaint();
}

QRect CGlimmerdriftView::FitRect(const QSize& picture, const QSize& pane)
{
    if (picture.isEmpty() || pane.isEmpty())
        return {};
    // Reduced to fit, never enlarged: a screenshot's pixels stay sharp wherever there is room.
    const QSize fitted = picture.boundedTo(pane) == picture ? picture : picture.scaled(pane, Qt::KeepAspectRatio);
    return { QPoint((pane.width() - fitted.width()) / 2, (pane.height() - fitted.height()) / 2), fitted };
}

void CGlimmerdriftView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor background = palette().color(QPalette::Dark);
    CScreenCapture* pShown = m_pDoc ? m_pDoc->GetShownCapture() : nullptr;
    const QRect target = pShown ? FitRect(QSize(pShown->GetWidth(), pShown->GetHeight()), size()) : QRect();
    if (target.isEmpty()) {
        painter.fillRect(rect(), background);
        return;
    }
    // Only the margins around the picture: the picture covers the rest.
    const QRegion margins = QRegion(rect()).subtracted(QRegion(target));
    for (const QRect& part : margins)
        painter.fillRect(part, background);
    pShown->Draw(painter, target);
}
