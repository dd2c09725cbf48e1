#pragma once
// What the device session needs from the user interface. The GUI implements it (and tests
// fake it); the session never touches a widget. A session without one asks nobody and starts
// no timer, which is what a headless run wants.

class ISessionUI {
public:
    virtual ~ISessionUI() = default;
    // The modal hint that the remote API library (ActiveSync) is missing.
    virtual void ShowGetActiveSyncDlg() = 0;
    // Starts (or restarts) a timer of the main window, when the window exists.
    virtual void SetFrameTimer(unsigned id, int periodMs) = 0;
};

// The frame's timer that shows the ActiveSync hint when no device became active in time.
inline constexpr unsigned TIMER_ACTIVESYNC_HINT = 2;
inline constexpr int kActiveSyncHintDelayMs = 3000;
