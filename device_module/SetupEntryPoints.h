#pragma once
// The entry points of a package's setup routine, as the device's installer ("\Windows\wceload.exe")
// calls them: Install_Init before the package's files are copied, Install_Exit after, and
// Uninstall_Init / Uninstall_Exit around the removal. Every one answers 0 to go on; Install_Exit
// answers 1 when the installation must be undone.

#include "WinTypes.h"

using HWND = struct GdWindow*;

// How a setup routine defines its entry points (built with hidden visibility otherwise).
#define GD_SETUP_EXPORT extern "C" __attribute__((visibility("default")))

inline constexpr int kSetupContinue = 0;
inline constexpr int kSetupUndoInstall = 1;

extern "C" {
using InstallInitFn = int (*)(HWND parent, BOOL firstCall, BOOL previouslyInstalled, LPCWSTR installDir);
using InstallExitFn = int (*)(HWND parent, LPCWSTR installDir, WORD failedDirs, WORD failedFiles, WORD failedRegKeys,
    WORD failedRegValues, WORD failedShortcuts);
using UninstallInitFn = int (*)(HWND parent, LPCWSTR installDir);
using UninstallExitFn = int (*)(HWND parent);
}
