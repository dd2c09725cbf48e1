#pragma once
// The modal progress dialog that workers drive with posted messages (ProgressWindow.h): a
// status text by string id, a percentage for the bar and its label, and a close that is not a
// cancel. The user's Cancel, Escape or close box sets the cancelled flag, which workers read
// from their own thread; every run starts with it cleared.

#include "Dialog.h"
#include "ProgressWindow.h"
#include "UIResourceIds.h"

#include <atomic>

class CProgressDialog : public CDialog, public virtual IProgressWindow {
public:
    explicit CProgressDialog(std::uint32_t nIDTemplate = ids::IDD_PROGRESS, QWidget* pParentWnd = nullptr);

    int DoModal() override;

    gd::desktop::WindowHandle GetSafeHwnd() const override { return CDialog::GetSafeHwnd(); }
    bool IsCancelled() const override { return m_bCancelled.load(); }

protected:
    bool OnInitDialog() override;
    void OnCancel() override;
    void OnPostedMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override;

private:
    void OnProgressText(std::intptr_t stringId);
    void OnProgressPercent(std::intptr_t percent);

    std::atomic<bool> m_bCancelled { false };
};
