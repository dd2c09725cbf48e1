#pragma once
// An auto-reset event that a poll can wait on, for the Smartphone link's threads (an eventfd).
// Set from any thread; Wait takes the signal, so one Set ends one Wait; IsSet and Fd look at it
// without taking it, so any number of waits and polls may watch it.

#include "UniqueFd.h"

#include <chrono>

namespace gd::device {

class WakeEvent {
public:
    WakeEvent();
    WakeEvent(const WakeEvent&) = delete;
    WakeEvent& operator=(const WakeEvent&) = delete;

    void Set();
    void Reset();
    // True when the event was set or becomes set within the bound; it is reset then.
    bool Wait(std::chrono::milliseconds bound);
    // True when the event is set, or becomes set within `wait`; it stays set.
    bool IsSet(std::chrono::milliseconds wait = std::chrono::milliseconds(0)) const;
    // Readable while the event is set.
    int Fd() const { return m_fd.get(); }

private:
    gd::desktop::UniqueFd m_fd;
};

} // namespace gd::device
