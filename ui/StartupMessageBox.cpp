/*
 * Hands the start-up box over to the shared UI services instance.
 */
#include "StartupMessageBox.h"

#include "UiServices.h"

void InstallStartupMessageBox(CGlimmerdriftApp& app)
{
    UiServices().InstallStartupMessageBox(app);
}
