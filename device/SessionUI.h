#pragma once
// What the device session needs from the user interface. The GUI implements it with dialogs,
// a headless run with lines on standard error (ConsoleSessionUI.h), and tests fake it; the
// session never touches a widget. A session without one asks nobody and starts no timer.

#include "ProgressWindow.h"

#include <cstdint>
#include <memory>

// A modal wait while a thread of the session works: the progress of an install on the device,
// or the connecting dialog while the desktop waits for the Smartphone client. The session
// creates it, starts its thread with it and calls DoModal; the thread reaches the wait only
// through PostMessage to GetSafeHwnd() (ProgressWindow.h) and SetResultCode.
class ISessionWait : public IConnectingWindow {
public:
    // Returns when WM_PROGRESS_CLOSE arrives or the user cancels (IsCancelled is true then).
    // May throw; the caller logs it.
    virtual void DoModal() = 0;
    // The thread's work has ended (called on that thread). A dialog stays open for the user
    // to read and close; a wait that nobody watches returns from DoModal.
    virtual void WorkerEnded() = 0;
};

enum class SessionWaitKind {
    Install, // the progress dialog
    Connecting, // the connecting dialog
};

class ISessionUI {
public:
    virtual ~ISessionUI() = default;
    // The modal hint that the remote API library (ActiveSync) is missing.
    virtual void ShowGetActiveSyncDlg() = 0;
    // Starts (or restarts) a timer of the main window, when the window exists.
    virtual void SetFrameTimer(unsigned id, int periodMs) = 0;
    // The default beep and the hint dialog with a string-table text, without its box for not
    // showing it again; returns when the user has read it.
    virtual void ShowHint(std::uint32_t nTextId) = 0;
    // A new wait of that kind; the session owns it until DoModal has returned and its thread
    // has ended.
    virtual std::unique_ptr<ISessionWait> CreateWait(SessionWaitKind kind) = 0;
};

// The frame's timer that shows the ActiveSync hint when no device became active in time.
inline constexpr unsigned TIMER_ACTIVESYNC_HINT = 2;
inline constexpr int kActiveSyncHintDelayMs = 3000;
