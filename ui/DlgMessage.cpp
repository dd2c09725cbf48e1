/*
 * OnInitDialog fills the dialog from the public fields before it is shown; OnOK copies the check
 * box back into them before the run ends.
 */
#include "DlgMessage.h"

#include "StringTable.h"
#include "UIResourceIds.h"

#include <QCheckBox>

CDlgMessage::CDlgMessage(QWidget* pParentWnd)
    : CDialog(ids::IDD_MESSAGE, pParentWnd)
{
}

bool CDlgMessage::OnInitDialog()
{
    // A text ID whose string comes back empty leaves m_strMessage as the caller set it.
    if (m_nTextID != 0) {
        const QString text = LoadString(m_nTextID);
        if (!text.isEmpty())
            m_strMessage = text;
    }
    auto* checkBox = GetDlgItem<QCheckBox>(ids::IDC_DONT_SHOW_AGAIN);
    if (checkBox && !m_bShowCheckBox)
        checkBox->hide();
    SetWindowText(QStringLiteral("Glimmerdrift"));

    SetDlgItemText(ids::IDC_MESSAGE_TEXT, m_strMessage);
    if (checkBox)
        checkBox->setChecked(m_bDoNotShowAgain);
    return true;
}

void CDlgMessage::OnOK()
{
    // Read before CDialog::OnOK, because ending the run is followed by destroying the window and
    // its controls.
    if (const auto* checkBox = GetDlgItem<QCheckBox>(ids::IDC_DONT_SHOW_AGAIN))
        m_bDoNotShowAgain = checkBox->isChecked();
    CDialog::OnOK();
}
