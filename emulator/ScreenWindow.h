/*
 * Shows the emulated screen in a window. A timer asks for a repaint every 100 ms, and each paint
 * draws the screen's current frame at the top-left corner.
 */
#pragma once
// --window: shows the emulated screen, refreshed ten times a second.

#include "EmulatorScreen.h"

#include <QPainter>
#include <QRasterWindow>
#include <QTimer>

namespace gd::emu {

class ScreenWindow : public QRasterWindow {
public:
    explicit ScreenWindow(EmulatorScreen& screen)
        : m_screen(screen)
    {
        setTitle(QStringLiteral("ceemu"));
        int w = 0, h = 0;
        m_screen.Size(w, h);
        resize(w, h);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { update(); });
        m_timer.start(100);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QImage frame = m_screen.CurrentFrame();
        // The window starts at the screen's size. If a later frame has another size, the window
        // follows it.
        if (frame.size() != size())
            resize(frame.size());
        QPainter p(this);
        p.drawImage(0, 0, frame);
    }

private:
    EmulatorScreen& m_screen;
    QTimer m_timer;
};

} // namespace gd::emu
