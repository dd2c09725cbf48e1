/*
 * Moves bytes over one connected socket without blocking inside a system call. Each send and recv
 * uses MSG_DONTWAIT, and when nothing can move yet, WaitFor polls for readiness until an absolute
 * deadline shared by the whole transfer. SendCommand first peeks for bytes the client sent
 * unasked, then sends. Receive loops until the buffer is full or a close, an error or the deadline
 * ends it.
 */
#include "LinkSocket.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

namespace gd::device {
namespace {

// Milliseconds left until the deadline, at least 0.
int MsLeft(LinkClock::time_point deadline)
{
    // Rounded up, so 2.3 ms left gives a 3 ms poll, and the loop does not wake just before the
    // deadline and spin.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - LinkClock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for the events until the deadline: the events that came, 0 at the deadline, -1 on an
// error (errno).
int WaitFor(int fd, short events, LinkClock::time_point deadline)
{
    // After EINTR the poll is retried with the time then left, so a signal never stretches the
    // wait past the deadline.
    for (;;) {
        pollfd p { fd, events, 0 };
        const int n = ::poll(&p, 1, MsLeft(deadline));
        if (n > 0)
            return p.revents;
        if (n == 0)
            return 0;
        if (errno != EINTR)
            return -1;
    }
}

} // namespace

LinkSocket::LinkSocket(gd::desktop::UniqueFd fd)
    : m_fd(std::move(fd))
{
}

int LinkSocket::SendCommand(std::string_view command, LinkClock::time_point deadline)
{
    const int fd = m_fd.get();
    pollfd p { fd, POLLIN, 0 };
    if (::poll(&p, 1, 0) == 1) {
        char byte = 0;
        // MSG_PEEK leaves the byte unread, and 0 means the client closed its side.
        const ssize_t n = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n == 0)
            return EPIPE;
        if (n > 0)
            return EPROTO;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return errno;
    }
    std::size_t sent = 0;
    while (sent < command.size()) {
        // MSG_NOSIGNAL makes a closed peer an EPIPE return instead of a SIGPIPE.
        const ssize_t n = ::send(fd, command.data() + sent, command.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return errno;
        const int ready = WaitFor(fd, POLLOUT, deadline);
        if (ready < 0)
            return errno;
        if (ready == 0)
            return ETIMEDOUT;
    }
    return 0;
}

LinkReceive LinkSocket::Receive(void* data, std::size_t size, LinkClock::time_point deadline)
{
    LinkReceive result;
    auto* bytes = static_cast<char*>(data);
    // A size of 0 returns Ok at once, with nothing read.
    while (result.nReceived < size) {
        const ssize_t n = ::recv(m_fd.get(), bytes + result.nReceived, size - result.nReceived, MSG_DONTWAIT);
        if (n > 0) {
            result.nReceived += static_cast<std::size_t>(n);
            continue;
        }
        if (n == 0) {
            result.status = LinkIo::Closed;
            return result;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            result.status = LinkIo::Error;
            result.nError = errno;
            return result;
        }
        const int ready = WaitFor(m_fd.get(), POLLIN, deadline);
        if (ready < 0) {
            result.status = LinkIo::Error;
            result.nError = errno;
            return result;
        }
        if (ready == 0) {
            result.status = LinkIo::Timeout;
            return result;
        }
    }
    return result;
}

void LinkSocket::Shutdown()
{
    ::shutdown(m_fd.get(), SHUT_RDWR);
}

} // namespace gd::device
