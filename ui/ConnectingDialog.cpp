/*
 * Builds the connecting dialog from the IDD_CONNECTING template.
 */
#include "ConnectingDialog.h"

CConnectingDialog::CConnectingDialog(QWidget* pParentWnd)
    : CProgressDialog(ids::IDD_CONNECTING, pParentWnd)
{
}
