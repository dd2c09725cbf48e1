#pragma once
// The message box the core shows before any window exists (the language warning), as a real
// warning box once a widget application runs.

class CGlimmerdriftApp;

void InstallStartupMessageBox(CGlimmerdriftApp& app);
