#include "WakeEvent.h"

#include <poll.h>
#include <sys/eventfd.h>

#include <cerrno>
#include <cstdint>

namespace gd::device {

WakeEvent::WakeEvent()
    : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

void WakeEvent::Set()
{
    const std::uint64_t one = 1;
    // Fails only when the counter is full, and then the event is set already.
    [[maybe_unused]] const ssize_t n = ::write(m_fd.get(), &one, sizeof one);
}

void WakeEvent::Reset()
{
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = ::read(m_fd.get(), &count, sizeof count);
}

bool WakeEvent::Wait(std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        std::uint64_t count = 0;
        if (::read(m_fd.get(), &count, sizeof count) == sizeof count)
            return true;
        const auto left
            = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p { m_fd.get(), POLLIN, 0 };
        if (::poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR)
            return false;
    }
}

bool WakeEvent::IsSet(std::chrono::milliseconds wait) const
{
    pollfd p { m_fd.get(), POLLIN, 0 };
    return ::poll(&p, 1, static_cast<int>(wait.count())) == 1 && (p.revents & POLLIN) != 0;
}

} // namespace gd::device
