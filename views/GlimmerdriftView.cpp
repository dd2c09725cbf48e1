#include "GlimmerdriftView.h"

#include "GlimmerdriftDoc.h"
#include "PictureLayout.h"
#include "ViewFrame.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QRegion>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {

// Browsers show a shorter delay as a tenth of a second; a delay of 0 would spin.
constexpr int kMinFrameDelayMs = 20;

const QColor kCreditColor(0xC0, 0xC0, 0xC0); // silver

// "Times New Roman", or the serif the system puts in its place, italic, with the cell
// (ascent and descent) `cellHeight` pixels high.
QFont CreditFont(int cellHeight)
{
    QFont font(QStringLiteral("Times New Roman"));
    font.setStyleHint(QFont::Serif);
    font.setItalic(true);
    // The em is smaller than the cell by the font's leading: the largest pixel size whose cell
    // is as high as asked, or the one closest to it.
    int best = cellHeight;
    int bestMiss = INT_MAX;
    for (int size = cellHeight / 2; size <= cellHeight * 2; ++size) {
        font.setPixelSize(size);
        const int miss = std::abs(QFontMetrics(font).height() - cellHeight);
        if (miss <= bestMiss) {
            best = size;
            bestMiss = miss;
        }
        if (QFontMetrics(font).height() > cellHeight)
            break;
    }
    font.setPixelSize(best);
    return font;
}

void SetPolicy(QAbstractScrollArea& area, Qt::Orientation orientation, bool on)
{
    const Qt::ScrollBarPolicy policy = on ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    if (orientation == Qt::Horizontal && area.horizontalScrollBarPolicy() != policy)
        area.setHorizontalScrollBarPolicy(policy);
    else if (orientation == Qt::Vertical && area.verticalScrollBarPolicy() != policy)
        area.setVerticalScrollBarPolicy(policy);
}

void SetRange(QScrollBar& bar, int content, int pane)
{
    bar.setRange(0, std::max(0, content - pane));
    // The page step sizes the slider to the part shown; paging itself goes by kPageStep.
    bar.setPageStep(std::max(1, pane));
    bar.setSingleStep(CGlimmerdriftView::kLineStep);
}

} // namespace

CGlimmerdriftView::CGlimmerdriftView(QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_fontCredit(CreditFont(kCreditCellHeight))
{
    setObjectName(QStringLiteral("CGlimmerdriftView"));
    setFrameShape(QFrame::NoFrame);
    // Every paint covers its whole area, so Qt need not clear it first; Qt composes the paint
    // in its backing store and shows it in one piece, so live frames do not flicker.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    setFocusPolicy(Qt::StrongFocus);
    m_playTimer.setSingleShot(true);
    m_playTimer.callOnTimeout(this, &CGlimmerdriftView::OnNextFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this,
        [this](int action) { OnScrollAction(Qt::Horizontal, action); });
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this,
        [this](int action) { OnScrollAction(Qt::Vertical, action); });
}

void CGlimmerdriftView::OnUpdate()
{
    UpdateScrollSizes();
    viewport()->update();
}

void CGlimmerdriftView::RedrawNow()
{
    UpdateScrollSizes();
    viewport()->repaint();
}

void CGlimmerdriftView::ResetScrollSizes()
{
    m_rcPicture = QRect();
    SetPolicy(*this, Qt::Horizontal, false);
    SetPolicy(*this, Qt::Vertical, false);
    SetRange(*horizontalScrollBar(), 0, 0);
    SetRange(*verticalScrollBar(), 0, 0);
}

void CGlimmerdriftView::UpdateScrollSizes()
{
    const CScreenCapture* pShown = m_pDoc ? m_pDoc->GetShownCapture() : nullptr;
    const QSize picture = pShown ? QSize(pShown->GetWidth(), pShown->GetHeight()) : QSize(0, 0);
    const PictureSizing sizing = SizingFromSettings();

    // The pane is what the scroll bars leave. A bar needed once stays for the next pass, so
    // the choice settles (fit to width narrows the picture when the vertical bar appears)
    // instead of switching back and forth with every layout.
    // (maximumViewportSize() would leave out a bar that is on already.)
    const QSize area = contentsRect().size();
    const int barWidth = verticalScrollBar()->sizeHint().width();
    const int barHeight = horizontalScrollBar()->sizeHint().height();
    bool needH = false;
    bool needV = false;
    QSize pane = area;
    QRect rect;
    for (int pass = 0; pass < 3; ++pass) {
        pane = QSize(area.width() - (needV ? barWidth : 0), area.height() - (needH ? barHeight : 0));
        rect = PictureRect(sizing, picture, pane);
        const bool h = needH || rect.width() > pane.width();
        const bool v = needV || rect.height() > pane.height();
        if (h == needH && v == needV)
            break;
        needH = h;
        needV = v;
    }
    m_rcPicture = rect;
    SetPolicy(*this, Qt::Horizontal, needH);
    SetPolicy(*this, Qt::Vertical, needV);
    SetRange(*horizontalScrollBar(), rect.width(), pane.width());
    SetRange(*verticalScrollBar(), rect.height(), pane.height());
}

void CGlimmerdriftView::OnScrollAction(Qt::Orientation orientation, int action)
{
    QScrollBar* bar = orientation == Qt::Horizontal ? horizontalScrollBar() : verticalScrollBar();
    // The bar has moved by its page step (the pane's size) already; a page is kPageStep here.
    // value() is still where the bar was before the action.
    if (action == QAbstractSlider::SliderPageStepAdd)
        bar->setSliderPosition(bar->value() + kPageStep);
    else if (action == QAbstractSlider::SliderPageStepSub)
        bar->setSliderPosition(bar->value() - kPageStep);
}

void CGlimmerdriftView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const QColor background = BackgroundColor();
    if (!m_pDoc) {
        painter.fillRect(event->rect(), background);
        return;
    }
    // The settings and the shown capture may have changed since the last update.
    UpdateScrollSizes();
    const CScreenCapture* pShown = m_pDoc->GetShownCapture();
    UpdatePlayback(pShown);
    const QRect picture = pShown && !m_rcPicture.isEmpty()
        ? m_rcPicture.translated(-horizontalScrollBar()->value(), -verticalScrollBar()->value())
        : QRect();
    // The background goes where the picture leaves room (the picture is opaque and covers the
    // rest): the same pixels as filling everything first, for less memory written.
    for (const QRect& part : QRegion(event->rect()).subtracted(picture))
        painter.fillRect(part, background);
    if (m_pFrame && m_pFrame->IsFullScreen())
        DrawCredit(painter, background);
    if (picture.isEmpty())
        return;
    if (m_pPlayer)
        painter.drawImage(picture, m_pPlayer->Frames()[m_nFrame].picture);
    else
        pShown->Draw(painter, picture);
}

void CGlimmerdriftView::UpdatePlayback(const CScreenCapture* pShown)
{
    const QString path = pShown && pShown->IsRecording() ? pShown->GetPath() : QString();
    if (path == m_strPlaying)
        return;
    m_strPlaying = path;
    m_playTimer.stop();
    m_pPlayer.reset();
    m_nFrame = 0;
    if (path.isEmpty())
        return;
    auto pPlayer = std::make_unique<gd::store::CRecordingPlayer>();
    if (!pPlayer->Open(path) || pPlayer->Frames().front().picture.size() != QSize(pShown->GetWidth(), pShown->GetHeight()))
        return; // shown as the still picture it also is
    m_pPlayer = std::move(pPlayer);
    m_playTimer.start(std::max(m_pPlayer->Frames().front().delayMs, kMinFrameDelayMs));
}

void CGlimmerdriftView::OnNextFrame()
{
    if (!m_pPlayer)
        return;
    m_nFrame = (m_nFrame + 1) % m_pPlayer->Frames().size();
    m_playTimer.start(std::max(m_pPlayer->Frames()[m_nFrame].delayMs, kMinFrameDelayMs));
    viewport()->update();
}

void CGlimmerdriftView::DrawCredit(QPainter& painter, const QColor& background) const
{
    painter.save();
    painter.setFont(m_fontCredit);
    painter.setPen(kCreditColor);
    painter.setBackgroundMode(Qt::OpaqueMode);
    painter.setBackground(background);
    // In the pane's corner, wherever the picture is scrolled to.
    const QRect area = viewport()->rect().adjusted(0, 0, -kCreditInset, -kCreditInset);
    painter.drawText(
        area, Qt::AlignRight | Qt::AlignBottom | Qt::TextSingleLine, QStringLiteral("Powered by Glimmerdrift 2.1"));
    painter.restore();
}

void CGlimmerdriftView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollSizes();
}

void CGlimmerdriftView::keyPressEvent(QKeyEvent* event)
{
    QScrollBar* across = horizontalScrollBar();
    QScrollBar* down = verticalScrollBar();
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Escape:
        if (m_pFrame)
            m_pFrame->LeaveFullScreen();
        break;
    case Qt::Key_PageUp:
        down->triggerAction(QAbstractSlider::SliderPageStepSub);
        break;
    case Qt::Key_PageDown:
        down->triggerAction(QAbstractSlider::SliderPageStepAdd);
        break;
    case Qt::Key_Home:
        (ctrl ? down : across)->triggerAction(QAbstractSlider::SliderToMinimum);
        break;
    case Qt::Key_End:
        (ctrl ? down : across)->triggerAction(QAbstractSlider::SliderToMaximum);
        break;
    case Qt::Key_Left:
        across->triggerAction(QAbstractSlider::SliderSingleStepSub);
        break;
    case Qt::Key_Right:
        across->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        break;
    case Qt::Key_Up:
        down->triggerAction(QAbstractSlider::SliderSingleStepSub);
        break;
    case Qt::Key_Down:
        down->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        break;
    default:
        event->ignore(); // the frame's keys
        return;
    }
    event->accept();
}

void CGlimmerdriftView::wheelEvent(QWheelEvent* event)
{
    if (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) {
        event->accept(); // nothing happens, neither here nor further up
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

void CGlimmerdriftView::mousePressEvent(QMouseEvent* event)
{
    m_drag.OnMousePress(*event);
    QAbstractScrollArea::mousePressEvent(event);
}

void CGlimmerdriftView::mouseMoveEvent(QMouseEvent* event)
{
    m_drag.OnMouseMove(this, *event, m_pDoc);
}
