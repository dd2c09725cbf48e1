/*
 * Offers the help page on connecting a device. Every text shown and the page opened are chosen by
 * whether theApp reports Vista or later. OK opens the page and leaves the dialog open.
 */
#include "GetActiveSyncDlg.h"

#include "GlimmerdriftApp.h"
#include "StringTable.h"
#include "UIResourceIds.h"

#include <QFont>

CGetActiveSyncDlg::CGetActiveSyncDlg(QWidget* pParentWnd)
    : CDialog(ids::IDD_GET_ACTIVESYNC, pParentWnd)
{
}

bool CGetActiveSyncDlg::OnInitDialog()
{
    const bool newerSystem = theApp.IsVistaOrLater();
    // With %4 an empty string, the title ends in a space after the version.
    SetWindowText(QStringLiteral("%1 - %2%3 %4")
                      .arg(QStringLiteral("Glimmerdrift"), LoadString(ids::IDS_TITLE_PART),
                          CGlimmerdriftApp::GetAppVersion(), QString()));

    if (QWidget* headline = GetDlgItem(ids::IDC_GETSYNC_HEADLINE)) {
        // An 18-pixel bold serif face, set before the headline's text.
        QFont font(QStringLiteral("Times New Roman"));
        font.setStyleHint(QFont::Serif);
        font.setPixelSize(18);
        font.setBold(true);
        headline->setFont(font);
    }
    SetDlgItemText(ids::IDC_GETSYNC_HEADLINE,
        LoadString(newerSystem ? ids::IDS_GETSYNC_HEADLINE_NEW : ids::IDS_GETSYNC_HEADLINE_OLD));
    SetDlgItemText(ids::IDOK, LoadString(newerSystem ? ids::IDS_GETSYNC_OK_NEW : ids::IDS_GETSYNC_OK_OLD));
    return true;
}

void CGetActiveSyncDlg::OnOK()
{
    const bool newerSystem = theApp.IsVistaOrLater();
    // Does not call CDialog::OnOK, so the run does not end here; only Cancel closes the dialog.
    theApp.ShowHelpPage(LoadString(newerSystem ? ids::IDS_GETSYNC_TARGET_NEW : ids::IDS_GETSYNC_TARGET_OLD));
}
