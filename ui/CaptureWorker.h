#pragma once
// The worker of a single capture. The frame fills the record, starts DoCaptureThread on a
// thread of its own and runs the progress dialog modally; the worker asks the device session
// for the capture, drives the dialog and tells the frame with posted messages only.
//
// Hand-over: the worker writes bSucceeded and szFileName before it posts WM_PROGRESS_CLOSE;
// the frame reads them only after the modal loop ended on that message (not on the user's
// Cancel), so the record needs no lock. The frame keeps one capture at a time (its capture
// idle flag is cleared when a capture starts and set again by WM_CAPTURE_FINISHED, which the
// worker posts on every way out), and joins the worker's thread before it reuses the record.

#include "WindowMessages.h"

#include <QString>

#include <chrono>
#include <cstdint>

class IFrameSession;
class IProgressWindow;

// Posted to the frame by the worker.
inline constexpr unsigned WM_CAPTURE_FINISHED = gd::desktop::kWmUser + 2; // wParam 1, lParam 0
inline constexpr unsigned WM_SHOW_MESSAGE = gd::desktop::kWmUser + 4; // wParam string id, lParam non-zero: error icon

struct CaptureThreadData {
    bool bSucceeded = false;
    QString szFileName; // the new capture's file name in the capture cache, without folder
    IProgressWindow* pProgressDlg = nullptr; // may be null
    gd::desktop::WindowHandle hFrame = 0; // receives WM_CAPTURE_FINISHED and WM_SHOW_MESSAGE
    IFrameSession* pSession = nullptr; // null when there is no device session
};

// How long the worker waits for the dialog's window before it gives the capture up. The frame
// starts the worker once the dialog runs, so the window is there at once unless the user
// cancelled already.
inline constexpr std::chrono::milliseconds kCaptureDialogWait { 10000 };

// The worker's body; returns 0.
int DoCaptureThread(CaptureThreadData* pData);

// The progress dialog of the capture in progress, or null (set while a worker runs; cleared
// after the worker's last message to the frame was posted).
IProgressWindow* CurrentCaptureDialog();
