#pragma once
// A small help text shown at a screen point; it closes on the next click or key.

#include <QFrame>

namespace gd::desktop::help {

class TextPopup : public QFrame {
public:
    // foreground and background as 0x00BBGGRR, or -1 for the system's colours; margins -1 for
    // the default.
    TextPopup(const QString& text, const QPoint& at, int foreground, int background, const QMargins& margins,
        const QString& font);
};

} // namespace gd::desktop::help
