#pragma once
// Shown when the desktop's device link (the remote API library) is missing: a headline and a
// button that opens the help page on connecting a device (string 187 or 189 names it) in the
// help viewer. The button may be pressed again and again; only Cancel closes the dialog.

#include "Dialog.h"

class CGetActiveSyncDlg : public CDialog {
public:
    explicit CGetActiveSyncDlg(QWidget* pParentWnd = nullptr);

protected:
    bool OnInitDialog() override;
    void OnOK() override;
};
