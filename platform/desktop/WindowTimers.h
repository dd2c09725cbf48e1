#pragma once
// Timers by numeric id on one receiver, as a window keeps them: SetTimer replaces a running
// timer of the same id, KillTimer stops it, and every period the callback gets the id.
// Lives on the receiver's thread.

#include <QObject>

#include <functional>
#include <map>
#include <memory>

class QTimer;

namespace gd::desktop {

class WindowTimers {
public:
    explicit WindowTimers(std::function<void(unsigned id)> onTimer);
    ~WindowTimers();
    WindowTimers(const WindowTimers&) = delete;
    WindowTimers& operator=(const WindowTimers&) = delete;

    void SetTimer(unsigned id, int periodMs);
    bool KillTimer(unsigned id); // false when no such timer ran
    bool IsRunning(unsigned id) const;
    int Period(unsigned id) const; // -1 when not running

private:
    std::function<void(unsigned)> m_onTimer;
    std::map<unsigned, std::unique_ptr<QTimer>> m_timers;
};

} // namespace gd::desktop
