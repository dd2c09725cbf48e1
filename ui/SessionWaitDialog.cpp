/*
 * Wraps one of two modal dialogs behind the session-wait interface. The constructor picks the
 * connecting dialog or a plain progress dialog, and the window, cancel and modal calls go to it.
 */
#include "SessionWaitDialog.h"

#include "ConnectingDialog.h"
#include "ProgressDialog.h"

CSessionWaitDialog::CSessionWaitDialog(SessionWaitKind kind, QWidget* pParentWnd)
{
    if (kind == SessionWaitKind::Connecting) {
        auto connecting = std::make_unique<CConnectingDialog>(pParentWnd);
        m_pConnecting = connecting.get();
        m_pDialog = std::move(connecting);
    } else {
        m_pDialog = std::make_unique<CProgressDialog>(ids::IDD_PROGRESS, pParentWnd);
    }
}

CSessionWaitDialog::~CSessionWaitDialog() = default;

gd::desktop::WindowHandle CSessionWaitDialog::GetSafeHwnd() const
{
    return m_pDialog->GetSafeHwnd();
}

bool CSessionWaitDialog::IsCancelled() const
{
    return m_pDialog->IsCancelled();
}

void CSessionWaitDialog::SetResultCode(int nResultCode)
{
    // The code is also kept here in an atomic, so it can be read from another thread; only the
    // connecting dialog is told of it.
    m_nResultCode = nResultCode;
    if (m_pConnecting)
        m_pConnecting->SetResultCode(nResultCode);
}

int CSessionWaitDialog::GetResultCode() const
{
    return m_nResultCode.load();
}

void CSessionWaitDialog::DoModal()
{
    m_pDialog->DoModal();
}
