#include "ProgressDialog.h"

#include "StringTable.h"
#include "UiServices.h"

#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>

#include <algorithm>
#include <limits>

CProgressDialog::CProgressDialog(std::uint32_t nIDTemplate, QWidget* pParentWnd)
    : CDialog(nIDTemplate, pParentWnd)
{
}

int CProgressDialog::DoModal()
{
    m_bCancelled = false;
    return CDialog::DoModal();
}

bool CProgressDialog::OnInitDialog()
{
    if (auto* bar = GetDlgItem<QProgressBar>(ids::IDC_PROGRESS_BAR))
        bar->setRange(0, 100);
    SetWindowText(QString());

    QDialog* window = GetWindow();
    window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    window->adjustSize();
    // Centred on the whole screen, not over the main window: workers run while the user may
    // have moved the main window anywhere.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize area = screen->geometry().size();
        window->move((area.width() - window->width()) / 2, (area.height() - window->height()) / 2);
    }
    return true;
}

void CProgressDialog::OnCancel()
{
    m_bCancelled = true;
    CDialog::OnCancel();
}

void CProgressDialog::OnPostedMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
{
    if (message == WM_PROGRESS_CLOSE) {
        // A worker's close: the caller must be able to tell it from the user's cancel.
        EndDialog(ids::IDCANCEL);
    } else if (message == WM_PROGRESS_UPDATE) {
        if (wParam == PROGRESS_TEXT)
            OnProgressText(lParam);
        else if (wParam == PROGRESS_PERCENT)
            OnProgressPercent(lParam);
    }
}

void CProgressDialog::OnProgressText(std::intptr_t stringId)
{
    // The main window first, so a capture that just arrived is painted before the status changes.
    if (QWidget* mainWnd = UiServices().GetMainWindow())
        QCoreApplication::sendPostedEvents(mainWnd->window(), QEvent::UpdateRequest);
    const bool validId
        = stringId >= 0 && static_cast<std::uintmax_t>(stringId) <= std::numeric_limits<std::uint32_t>::max();
    SetDlgItemText(ids::IDC_PROGRESS_STATUS, validId ? LoadString(static_cast<std::uint32_t>(stringId)) : QString());
    if (QDialog* window = GetWindow()) {
        // A status longer than the template foresaw (a translation, say) wraps: the dialog
        // grows downwards rather than cutting the text off.
        const int needed = window->heightForWidth(window->width());
        if (needed > window->height())
            window->resize(window->width(), needed);
        window->repaint();
    }
}

void CProgressDialog::OnProgressPercent(std::intptr_t percent)
{
    const auto value = static_cast<int>(
        std::clamp<std::intptr_t>(percent, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    if (auto* bar = GetDlgItem<QProgressBar>(ids::IDC_PROGRESS_BAR))
        bar->setValue(std::clamp(value, 0, 100));
    SetDlgItemText(ids::IDC_PROGRESS_PERCENT, QString::asprintf("%d %%", value));
}
