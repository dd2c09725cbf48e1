#pragma once
// Shown when the desktop's device connection software is missing: a headline and a button
// that opens its download page. The button may be pressed again and again; only Cancel
// closes the dialog.

#include "Dialog.h"

class CGetActiveSyncDlg : public CDialog {
public:
    explicit CGetActiveSyncDlg(QWidget* pParentWnd = nullptr);

protected:
    bool OnInitDialog() override;
    void OnOK() override;
};
