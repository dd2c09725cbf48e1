/*
 * Sets up and runs the about box. OnInitDialog fills the controls from the string table, then
 * hides the maker's control while keeping its place in the layout. From then on OnWindowEvent
 * paints the maker's text as an underlined link over that rectangle, shows a hand cursor while the
 * mouse is over it, and opens the help page on a left click inside it. Until OnInitDialog has set
 * m_bLinkReady, every window event gets the default handling.
 */
#include "AboutDlg.h"

#include "GlimmerdriftApp.h"
#include "ResourceWidgets.h"
#include "StringTable.h"
#include "UIResourceIds.h"
#include "UiServices.h"

#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr char kProductName[] = "Glimmerdrift";
} // namespace

CAboutDlg::CAboutDlg(QWidget* pParentWnd)
    : CDialog(ids::IDD_ABOUTBOX, pParentWnd)
{
}

QColor CAboutDlg::LinkColor(const QColor& face)
{
    // Only blue is halved before the comparison. A face of (100, 100, 100) gives 250 and the light
    // colour; (128, 128, 128) gives 320 and dark blue.
    if (face.red() + face.green() + face.blue() / 2 < 300)
        return QColor(153, 153, 255);
    return QColor(0, 51, 255);
}

bool CAboutDlg::OnInitDialog()
{
    m_strTitle = QStringLiteral("%1 - %2%3 %4")
                     .arg(kProductName, LoadString(ids::IDS_TITLE_PART), CGlimmerdriftApp::GetAppVersion(), QString());
    m_strMaker = LoadString(ids::IDS_ABOUT_MAKER);
    // OnWindowEvent does nothing before this flag is set.
    m_bLinkReady = true;
    m_strLine1005 = LoadString(ids::IDS_ABOUT_LINE_1005);
    m_strLine1004 = LoadString(ids::IDS_ABOUT_LINE_1004);
    m_hHandCursor = LoadCursorFromLibrary(ids::IDC_HAND);
    m_bHandShown = false;
    // No cursor is saved until the mouse first enters the link.
    m_hPrevCursor.reset();

    SetDlgItemText(ids::IDC_ABOUT_MAKER, m_strMaker);
    SetDlgItemText(ids::IDC_MESSAGE_TEXT, QString());
    SetWindowText(FormatMessageText(LoadString(ids::IDS_ABOUT_CAPTION), kProductName));
    SetDlgItemText(ids::IDC_ABOUT_TITLE, m_strTitle);
    SetDlgItemText(ids::IDC_ABOUT_LINE_1004, m_strLine1004);
    SetDlgItemText(ids::IDC_ABOUT_LINE_1005, m_strLine1005);

    if (QWidget* link = GetDlgItem(ids::IDC_ABOUT_MAKER)) {
        // The window draws the link where the control was: the control keeps its place in
        // the layout while hidden.
        QSizePolicy policy = link->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        link->setSizePolicy(policy);
        link->hide();
    }
    // Without tracking, MouseMove arrives only while a button is held, so the hand cursor would
    // not follow hovering.
    GetWindow()->setMouseTracking(true);
    return true;
}

QRect CAboutDlg::GetLinkRect() const
{
    const QDialog* window = GetWindow();
    const QWidget* link = GetDlgItem(ids::IDC_ABOUT_MAKER);
    if (!window || !link)
        return {};
    // The position is relative to the control's parent, so it is mapped into window coordinates;
    // this keeps hit tests and painting right when the control sits inside a nested widget.
    return QRect(link->parentWidget()->mapTo(window, link->pos()), link->size());
}

bool CAboutDlg::OnWindowEvent(QEvent* event)
{
    if (!m_bLinkReady || !GetDlgItem(ids::IDC_ABOUT_MAKER))
        return false;
    switch (event->type()) {
    case QEvent::Paint:
        DrawLink();
        // The paint is reported as handled.
        return true;
    case QEvent::MouseMove:
        OnMouseMove(static_cast<QMouseEvent*>(event)->position().toPoint());
        // False lets the window go on handling the move itself.
        return false;
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Other buttons, and clicks outside the link, pass through untouched.
        if (mouse->button() != Qt::LeftButton || !GetLinkRect().contains(mouse->position().toPoint()))
            return false;
        OnLinkClicked();
        return true;
    }
    default:
        return false;
    }
}

void CAboutDlg::DrawLink()
{
    QDialog* window = GetWindow();
    const auto* link = GetDlgItem<QLabel>(ids::IDC_ABOUT_MAKER);
    if (!window || !link)
        return;
    const QRect control = GetLinkRect();
    const QColor color = LinkColor(window->palette().color(QPalette::Button));
    QPainter painter(window);
    painter.setFont(link->font());
    painter.setPen(color);
    // Measured from the control's top-left corner, then drawn into that rectangle.
    const QFontMetrics metrics(link->font());
    // The width comes from the text rather than the control, so the underline spans the text only.
    const QRect text(control.topLeft(), QSize(metrics.horizontalAdvance(link->text()), metrics.height()));
    painter.drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, link->text());
    // The underline runs along the measured rectangle's bottom edge, one pixel below the text.
    const int y = text.top() + text.height();
    painter.drawLine(text.left(), y, text.left() + text.width() - 1, y);
}

void CAboutDlg::OnMouseMove(const QPoint& point)
{
    QDialog* window = GetWindow();
    if (GetLinkRect().contains(point)) {
        if (!m_bHandShown) {
            // The previous cursor is saved once, on entry. WA_SetCursor tells whether the window
            // had a cursor of its own or inherited one.
            m_hPrevCursor = window->testAttribute(Qt::WA_SetCursor) ? std::optional(window->cursor()) : std::nullopt;
            m_bHandShown = true;
        }
        // If the loaded hand cursor is absent, Qt's pointing hand is used instead.
        window->setCursor(m_hHandCursor.value_or(QCursor(Qt::PointingHandCursor)));
    } else if (m_bHandShown) {
        // On leaving, the saved cursor is restored, or the window goes back to inheriting one.
        if (m_hPrevCursor)
            window->setCursor(*m_hPrevCursor);
        else
            window->unsetCursor();
        m_hPrevCursor.reset();
        m_bHandShown = false;
    }
}

void CAboutDlg::OnLinkClicked()
{
    theApp.ShowHelpPage(LoadString(ids::IDS_ABOUT_MAKER_URL));
}
