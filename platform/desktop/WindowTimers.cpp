/*
 * Keeps one QTimer per id and forwards each timeout to the stored callback with that id. An id's
 * entry in the map is what IsRunning and Period report.
 */
#include "WindowTimers.h"

#include <QTimer>

namespace gd::desktop {

WindowTimers::WindowTimers(std::function<void(unsigned id)> onTimer)
    : m_onTimer(std::move(onTimer))
{
}

WindowTimers::~WindowTimers() = default;

void WindowTimers::SetTimer(unsigned id, int periodMs)
{
    auto& timer = m_timers[id];
    // A timer is created and connected only once per id. Calling start again on that timer
    // restarts it with the new period.
    if (!timer) {
        timer = std::make_unique<QTimer>();
        QObject::connect(timer.get(), &QTimer::timeout, [this, id] { m_onTimer(id); });
    }
    timer->start(periodMs);
}

bool WindowTimers::KillTimer(unsigned id)
{
    const auto it = m_timers.find(id);
    if (it == m_timers.end())
        return false;
    // The callback may be killing its own timer: let Qt delete it once the signal is done.
    it->second->stop();
    // The entry is erased right away, so IsRunning turns false at once, while the object itself
    // lives until Qt deletes it.
    it->second.release()->deleteLater();
    m_timers.erase(it);
    return true;
}

bool WindowTimers::IsRunning(unsigned id) const
{
    return m_timers.count(id) != 0;
}

int WindowTimers::Period(unsigned id) const
{
    const auto it = m_timers.find(id);
    return it == m_timers.end() ? -1 : it->second->interval();
}

} // namespace gd::desktop
