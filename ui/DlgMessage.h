#pragma once
// The hint dialog: a text from the string table and, when wanted, a "do not show this again"
// box. The caller sounds the default beep, runs it, and after OK may read the box.

#include "Dialog.h"

#include <QString>

#include <cstdint>

class CDlgMessage : public CDialog {
public:
    explicit CDlgMessage(QWidget* pParentWnd = nullptr);

    QString m_strMessage; // shown when m_nTextID gives no text
    std::uint32_t m_nTextID = 0;
    bool m_bDoNotShowAgain = false; // the box's state after OK; untouched by Cancel
    bool m_bShowCheckBox = true;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
};
