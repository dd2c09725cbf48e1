/*
 * Handles the application's own commands; only the about command is recognised here.
 */
#include "AppCommands.h"

#include "AboutDlg.h"
#include "UIResourceIds.h"

bool OnAppCommand(std::uint32_t nID)
{
    switch (nID) {
    case ids::ID_APP_ABOUT:
        OnAppAbout();
        return true;
    default:
        return false;
    }
}

void OnAppAbout()
{
    CAboutDlg aboutDlg;
    aboutDlg.DoModal();
}
