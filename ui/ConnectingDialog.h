#pragma once
// The progress dialog shown while the desktop waits for the Smartphone client. The thread that
// waits writes its result code before it closes the dialog; the caller reads it afterwards.

#include "ProgressDialog.h"

#include <atomic>

class CConnectingDialog : public CProgressDialog, public IConnectingWindow {
public:
    explicit CConnectingDialog(QWidget* pParentWnd = nullptr);

    void SetResultCode(int nResultCode) override { m_nResultCode = nResultCode; }
    int GetResultCode() const override { return m_nResultCode.load(); }

private:
    std::atomic<int> m_nResultCode { 0 };
};
