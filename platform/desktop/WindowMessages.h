#pragma once
// Window handles and posted messages between threads.
//
// A receiver (a dialog, the main window) owns a MessageTarget while its window exists; its
// handle is a plain number any thread may keep. PostMessage looks the handle up under a lock
// and queues a PostedMessage event for the receiver's thread, which handles it in event().
// A message for a handle whose window is gone is dropped and PostMessage returns false, so a
// worker that holds a stale handle loses its message instead of touching a dead object.

#include <QEvent>
#include <QObject>

#include <cstdint>

namespace gd::desktop {

using WindowHandle = std::uintptr_t; // 0: no window

inline constexpr unsigned kWmUser = 0x400;

class PostedMessage : public QEvent {
public:
    PostedMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
        : QEvent(EventType())
        , m_message(message)
        , m_wParam(wParam)
        , m_lParam(lParam)
    {
    }
    static QEvent::Type EventType();

    unsigned Message() const { return m_message; }
    std::uintptr_t WParam() const { return m_wParam; }
    std::intptr_t LParam() const { return m_lParam; }

private:
    unsigned m_message;
    std::uintptr_t m_wParam;
    std::intptr_t m_lParam;
};

// Registers a receiver under a fresh handle for its lifetime.
class MessageTarget {
public:
    explicit MessageTarget(QObject* receiver);
    ~MessageTarget();
    MessageTarget(const MessageTarget&) = delete;
    MessageTarget& operator=(const MessageTarget&) = delete;
    WindowHandle Handle() const { return m_handle; }

private:
    WindowHandle m_handle;
};

// Safe from any thread. False when the handle names no live window.
bool PostMessage(WindowHandle target, unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
bool IsWindow(WindowHandle target);

} // namespace gd::desktop
