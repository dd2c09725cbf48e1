#pragma once
// The emulated screen: draws a frame ten times a second into the shared framebuffer (see
// DeviceFramebuffer.h), either the built-in "Today" picture (title bar with a clock that shows
// seconds, a bar that moves, so consecutive frames differ) or a picture file scaled to the
// screen; an idle screen moves nothing but its clock. Rotation swaps width and height; a frozen
// screen keeps its last frame. The screen's clock ticks ten times a second, frozen or not; each
// tick of a running screen draws a frame. A frozen screen's picture keeps the time it was
// frozen at, which only Step moves on: frame by frame, at a pace of the caller's choosing.

#include "DeviceFramebuffer.h"

#include <QImage>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace gd::emu {

class EmulatorScreen {
public:
    EmulatorScreen(int width, int height, QString picture, bool idle = false);
    ~EmulatorScreen();
    EmulatorScreen(const EmulatorScreen&) = delete;
    EmulatorScreen& operator=(const EmulatorScreen&) = delete;

    // Creates the framebuffer file and starts drawing. False when the file cannot be made or
    // the picture cannot be read.
    bool Start(const std::string& framebufferPath, QString& message);
    void Stop();

    void Rotate();
    void SetFrozen(bool frozen);
    bool Frozen() const { return m_frozen; }
    // While frozen: the picture's time moves on by ms and the frame for it is drawn. False
    // (nothing drawn) when the screen is running.
    bool Step(qint64 ms);
    // The ticks of the screen's clock so far; a tick is counted after its frame became current.
    // So once the count has gone two past its value read after a dump, a running screen shows a
    // later frame than the dumped one.
    std::uint64_t Ticks() const { return m_ticks; }
    // Writes the frame on the screen now; the format follows the file name (BMP by default).
    bool Dump(const QString& path);
    QImage CurrentFrame() const;
    void Size(int& width, int& height) const;

private:
    void Run();
    void DrawFrame();
    QImage Render(int width, int height) const;

    mutable std::mutex m_mutex; // guards the members below up to m_stop
    int m_width;
    int m_height;
    QImage m_picture;
    QImage m_current;
    bool m_stop = false;
    QString m_picturePath;
    bool m_bIdle = false;
    std::atomic<bool> m_frozen { false };
    std::atomic<qint64> m_frozenAtMs { 0 }; // the frozen picture's time, ms since the epoch
    std::atomic<std::uint64_t> m_ticks { 0 };
    std::condition_variable m_wake;
    device::DeviceFramebuffer m_framebuffer;
    std::thread m_thread;
    qint64 m_startMs = 0;
};

} // namespace gd::emu
