/*
 * The constructor opens a listening loopback socket and learns the port the system chose. At most
 * one accepted client socket is kept, and Send, Receive, ClosedByClient and ReadByClient all work
 * on it. Accept closes any earlier client first, and the destructor closes both sockets. Waits
 * poll in short steps and are bounded by kConditionBound.
 */
#include "DesktopStandIn.h"

#include "TcpQueues.h"

#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>

namespace {

// Reads the port from whichever address family the storage holds, converted to host byte order.
std::uint16_t PortOf(const sockaddr_storage& address)
{
    return ntohs(address.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6&>(address).sin6_port
                                               : reinterpret_cast<const sockaddr_in&>(address).sin_port);
}

} // namespace

DesktopStandIn::DesktopStandIn(int family)
{
    // Port 0 in the zeroed address lets bind pick a free port, and getsockname then reads it back;
    // if any step fails, m_port stays 0.
    m_listen = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_storage address {};
    socklen_t length = 0;
    if (family == AF_INET6) {
        auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
        v6.sin6_family = AF_INET6;
        v6.sin6_addr = in6addr_loopback;
        length = sizeof v6;
    } else {
        auto& v4 = reinterpret_cast<sockaddr_in&>(address);
        v4.sin_family = AF_INET;
        v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof v4;
    }
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(m_listen, 5) == 0
        && ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        m_port = PortOf(address);
}

DesktopStandIn::~DesktopStandIn()
{
    CloseClient();
    ::close(m_listen);
}

bool DesktopStandIn::Accept(std::chrono::milliseconds bound)
{
    CloseClient();
    pollfd p { m_listen, POLLIN, 0 };
    // Anything but exactly one ready descriptor, whether a timeout or an error, means no
    // connection came.
    if (::poll(&p, 1, static_cast<int>(bound.count())) != 1)
        return false;
    sockaddr_storage peer {};
    socklen_t length = sizeof peer;
    m_client = ::accept4(m_listen, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    // The client's port is kept so that ReadByClient can find this connection in the kernel's TCP
    // table.
    m_clientPort = PortOf(peer);
    return m_client >= 0;
}

bool DesktopStandIn::Send(const std::string& text) const
{
    return ::send(m_client, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

std::vector<std::uint8_t> DesktopStandIn::Receive(std::size_t count) const
{
    std::vector<std::uint8_t> data;
    const auto deadline = std::chrono::steady_clock::now() + kConditionBound;
    while (data.size() < count && std::chrono::steady_clock::now() < deadline) {
        pollfd p { m_client, POLLIN, 0 };
        // Polls in 50 ms steps so the deadline is checked often. recv never asks for more than is
        // still missing, so no bytes beyond count are taken.
        if (::poll(&p, 1, 50) != 1)
            continue;
        std::uint8_t chunk[65536];
        const ssize_t n = ::recv(m_client, chunk, std::min(sizeof chunk, count - data.size()), 0);
        // Zero means the client closed and a negative value means an error; either ends the read
        // with what has arrived.
        if (n <= 0)
            break;
        data.insert(data.end(), chunk, chunk + n);
    }
    return data;
}

bool DesktopStandIn::ClosedByClient() const
{
    return WaitUntil([this] {
        pollfd p { m_client, POLLIN, 0 };
        char byte = 0;
        // A readable socket whose one-byte peek returns zero has reached end of stream; peeking
        // leaves any pending data unread.
        return ::poll(&p, 1, 0) == 1 && ::recv(m_client, &byte, 1, MSG_PEEK) == 0;
    });
}

bool DesktopStandIn::ReadByClient() const
{
    return WaitUntil([this] { return TcpUnreadBytes(m_clientPort, m_port) == std::size_t { 0 }; });
}

void DesktopStandIn::CloseClient()
{
    if (m_client >= 0)
        ::close(m_client);
    m_client = -1;
}
