#pragma once
// What a worker thread sees of a progress dialog: its window handle and whether the user
// cancelled, both readable from any thread, and the two messages it may post to the window.
// The dialog itself lives in the GUI (ui/ProgressDialog.h); workers in the core only post.

#include "WindowMessages.h"

#include <chrono>
#include <cstdint>
#include <thread>

// Always posted, never sent.
inline constexpr unsigned WM_PROGRESS_UPDATE = gd::desktop::kWmUser + 1;
inline constexpr unsigned WM_PROGRESS_CLOSE = gd::desktop::kWmUser + 3;

// wParam kinds of WM_PROGRESS_UPDATE; any other wParam is ignored.
inline constexpr std::uintptr_t PROGRESS_TEXT = 1; // lParam: string id of the status text
inline constexpr std::uintptr_t PROGRESS_PERCENT = 2; // lParam: 0 to 100

class IProgressWindow {
public:
    virtual ~IProgressWindow() = default;
    // The window's handle while it exists, 0 otherwise. A stale handle is harmless: messages
    // posted to a window that is gone are dropped.
    virtual gd::desktop::WindowHandle GetSafeHwnd() const = 0;
    // True once the user cancelled the current (or last) run; reset when a run starts.
    virtual bool IsCancelled() const = 0;
};

// The dialog shown while the desktop waits for the Smartphone client: a progress window that
// also carries the waiting thread's result, written before the thread closes the dialog.
inline constexpr int CLIENT_NOT_FOUND = 1; // no client connected within the wait
inline constexpr int CLIENT_OUTDATED = 2; // a client answered with an old version
inline constexpr int CLIENT_CONNECTED = 3; // a current client is connected

class IConnectingWindow : public virtual IProgressWindow {
public:
    // 0 until the waiting thread decides. Any thread.
    virtual void SetResultCode(int nResultCode) = 0;
    virtual int GetResultCode() const = 0;
};

// Waits until the dialog's window exists, looking every 10 ms, for at most `limit`.
// False when the window did not appear in time.
inline bool WaitForProgressWindow(const IProgressWindow& dialog, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (dialog.GetSafeHwnd() == 0) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

inline bool PostProgressText(const IProgressWindow& dialog, std::uint32_t stringId)
{
    return gd::desktop::PostMessage(dialog.GetSafeHwnd(), WM_PROGRESS_UPDATE, PROGRESS_TEXT, stringId);
}

inline bool PostProgressPercent(const IProgressWindow& dialog, int percent)
{
    return gd::desktop::PostMessage(dialog.GetSafeHwnd(), WM_PROGRESS_UPDATE, PROGRESS_PERCENT, percent);
}

inline bool PostProgressClose(const IProgressWindow& dialog)
{
    return gd::desktop::PostMessage(dialog.GetSafeHwnd(), WM_PROGRESS_CLOSE, 0, 0);
}
