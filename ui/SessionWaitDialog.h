#pragma once
// The window's side of a session wait (SessionUI.h): the progress dialog for an install, the
// connecting dialog for the Smartphone client. The dialog stays open after the thread's work
// has ended until something closes it, as the dialogs always do.

#include "SessionUI.h"

#include <QWidget>

#include <atomic>

#include <memory>

class CProgressDialog;
class CConnectingDialog;

class CSessionWaitDialog final : public ISessionWait {
public:
    CSessionWaitDialog(SessionWaitKind kind, QWidget* pParentWnd);
    ~CSessionWaitDialog() override;

    gd::desktop::WindowHandle GetSafeHwnd() const override;
    bool IsCancelled() const override;
    void SetResultCode(int nResultCode) override;
    int GetResultCode() const override;
    void DoModal() override;
    void WorkerEnded() override { }

private:
    std::unique_ptr<CProgressDialog> m_pDialog;
    CConnectingDialog* m_pConnecting = nullptr; // m_pDialog when it is the connecting dialog
    std::atomic<int> m_nResultCode { 0 };
};
