#pragma once
// What the two panes need of the main window: whether full-screen mode is on (the screenshot
// view writes its credit line then), leaving it (Escape in either pane), and a message box over
// the window (the thumbnail list's failed rename). The frame implements it; tests fake it.

#include <QString>

class IViewFrame {
public:
    virtual ~IViewFrame() = default;
    virtual bool IsFullScreen() const = 0;
    // Leaves full-screen mode; nothing happens while it is off.
    virtual void LeaveFullScreen() = 0;
    // A box with an OK button and the information icon, owned by the main window.
    virtual void ShowInformation(const QString& text, const QString& caption) = 0;
};
