#pragma once
// An auto-reset event within this process: Set wakes one waiter (or the next one to wait),
// and every wait has a bound.

#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace gd::device {

class AutoResetEvent {
public:
    explicit AutoResetEvent(QString name)
        : m_name(std::move(name))
    {
    }
    const QString& Name() const { return m_name; }
    void Set()
    {
        {
            std::lock_guard lock(m_mutex);
            m_signalled = true;
        }
        m_cv.notify_one();
    }
    // True when the event was set within the bound; the event is then reset.
    bool Wait(std::chrono::milliseconds bound)
    {
        std::unique_lock lock(m_mutex);
        if (!m_cv.wait_for(lock, bound, [this] { return m_signalled; }))
            return false;
        m_signalled = false;
        return true;
    }

private:
    QString m_name;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_signalled = false;
};

} // namespace gd::device
