/*
 * Listens on one port on every passive address getaddrinfo offers and hands out connections from
 * permitted peers. Open creates a non-blocking listening socket for each usable IPv4 or IPv6
 * entry. Accept polls all of them, together with the server's stop event and an optional abort
 * event, until a deadline, and skips peers that fail the caller's check. Stop, callable from
 * another thread, wakes a waiting Accept so it returns empty, then shuts the listeners down.
 */
#include "SocketServer.h"

#include "LogStream.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>

#include <cerrno>
#include <cstring>

namespace gd::device {
namespace {

constexpr std::uint32_t kLoopbackNet = 0x7f000000; // 127.0.0.0/8, host byte order

bool IsLoopbackOrDevice(std::uint32_t nHostOrder, std::uint32_t nDeviceAddr)
{
    return (nHostOrder & 0xff000000u) == kLoopbackNet || (nDeviceAddr != 0 && htonl(nHostOrder) == nDeviceAddr);
}

} // namespace

bool SocketServer::Open(const char* port)
{
    // Any sockets from an earlier Open are discarded before new ones are made.
    m_sockets.clear();
    addrinfo hints {};
    // A null host with AI_PASSIVE yields wildcard addresses, typically one IPv4 and one IPv6
    // entry, so one port is listened on for both families.
    hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (const int rc = ::getaddrinfo(nullptr, port, &hints, &list); rc != 0) {
        LogAt(1) << "Failed to get addr info: " << static_cast<std::int32_t>(rc);
        return false;
    }
    std::size_t nAddresses = 0;
    // nAddresses counts list entries examined, including ones skipped, so at most kMaxSockets
    // entries are looked at, whether or not each became a socket.
    for (const addrinfo* a = list; a && nAddresses < kMaxSockets; a = a->ai_next, ++nAddresses) {
        if (a->ai_family != AF_INET && a->ai_family != AF_INET6)
            continue;
        gd::desktop::UniqueFd fd(::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol));
        if (!fd.valid())
            continue;
        // Without it the port stays taken while connections of the last link linger in
        // TIME_WAIT; a port another socket listens on stays refused all the same.
        const int on = 1;
        ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        // The IPv6 wildcard socket then takes only IPv6, so it does not also claim the IPv4 port
        // and make the IPv4 wildcard bind fail with the address in use.
        if (a->ai_family == AF_INET6)
            ::setsockopt(fd.get(), IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
        if (::bind(fd.get(), a->ai_addr, a->ai_addrlen) != 0) {
            const int nError = errno;
            LogAt(1) << "socket bind failed: " << static_cast<std::int32_t>(nError);
            continue;
        }
        if (::listen(fd.get(), kBacklog) != 0)
            continue;
        m_sockets.push_back(std::move(fd));
    }
    ::freeaddrinfo(list);
    // Succeeds when at least one address listens, so a host without IPv6 still opens on IPv4
    // alone.
    return !m_sockets.empty();
}

gd::desktop::UniqueFd SocketServer::Accept(
    LinkClock::time_point deadline, const PeerCheck& trusted, const WakeEvent* pAbort)
{
    std::vector<pollfd> fds;
    for (const auto& fd : m_sockets)
        fds.push_back({ fd.get(), POLLIN, 0 });
    // The first nListening entries are listeners; everything after them is a wake event, which the
    // later scans rely on.
    const std::size_t nListening = fds.size();
    fds.push_back({ m_stopped.Fd(), POLLIN, 0 });
    if (pAbort)
        fds.push_back({ pAbort->Fd(), POLLIN, 0 });

    for (;;) {
        // Rounded up so that 0.4 ms left polls for 1 ms instead of 0. It is recomputed each turn,
        // so EINTR retries and refused peers never extend the deadline.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - LinkClock::now()).count();
        if (left <= 0)
            return {};
        for (pollfd& p : fds)
            p.revents = 0;
        const int n = ::poll(fds.data(), fds.size(), static_cast<int>(left));
        if (n < 0) {
            const int nError = errno;
            if (nError == EINTR)
                continue;
            LogAt(1) << "Failed to select socket: " << static_cast<std::int32_t>(nError);
            return {};
        }
        // A timeout loops back, finds left at or below zero, and returns empty.
        if (n == 0)
            continue;
        // Wake events are checked before listeners, so a stop or abort wins even when a connection
        // is also pending.
        for (std::size_t i = nListening; i < fds.size(); ++i) {
            if (fds[i].revents != 0)
                return {}; // stopped or aborted
        }
        std::size_t ready = 0;
        // Because poll reported events and no wake entry had any, some listener has revents set,
        // so ready always stops below nListening; the first ready listener is taken.
        while (ready < nListening && fds[ready].revents == 0)
            ++ready;
        LogAt(3) << "Before accept";
        sockaddr_storage peer {};
        socklen_t length = sizeof peer;
        gd::desktop::UniqueFd client(
            ::accept4(fds[ready].fd, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC));
        if (!client.valid()) {
            // The connection may be gone again before it was taken; the listening socket is
            // non-blocking, so that is no reason to stop.
            const int nError = errno;
            if (nError == EAGAIN || nError == EWOULDBLOCK || nError == ECONNABORTED || nError == EINTR)
                continue;
            LogAt(1) << "Failed to accept socket: " << static_cast<std::int32_t>(nError);
            return {};
        }
        // A refused peer's connection is dropped with client, and the wait resumes against the
        // same deadline.
        if (!trusted(peer)) {
            LogAt(1) << "Failed to accept the connection from " << std::string_view(PeerAddressText(peer))
                     << ": neither this computer nor the device";
            continue;
        }
        LogAt(3) << "Accepted socket";
        return client;
    }
}

void SocketServer::Stop()
{
    // Set first, so a concurrent Accept sees the stop event and returns before the listeners go
    // away under it.
    m_stopped.Set();
    // A socket that no longer listens leaves its port to the next server, even while a
    // waiting Accept elsewhere still holds its descriptor.
    for (const auto& fd : m_sockets)
        ::shutdown(fd.get(), SHUT_RDWR);
}

bool IsTrustedPeer(const sockaddr_storage& peer, std::uint32_t nDeviceAddr)
{
    // memcpy into the concrete type reads the address without casting the storage.
    if (peer.ss_family == AF_INET) {
        sockaddr_in v4 {};
        std::memcpy(&v4, &peer, sizeof v4);
        return IsLoopbackOrDevice(ntohl(v4.sin_addr.s_addr), nDeviceAddr);
    }
    if (peer.ss_family == AF_INET6) {
        sockaddr_in6 v6 {};
        std::memcpy(&v6, &peer, sizeof v6);
        if (IN6_IS_ADDR_LOOPBACK(&v6.sin6_addr))
            return true;
        if (IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr)) {
            std::uint32_t nMapped = 0;
            std::memcpy(&nMapped, v6.sin6_addr.s6_addr + 12, sizeof nMapped);
            return IsLoopbackOrDevice(ntohl(nMapped), nDeviceAddr);
        }
    }
    // Other families, and IPv6 peers that are neither loopback nor IPv4-mapped, are refused,
    // because the device address is compared only as IPv4.
    return false;
}

std::string PeerAddressText(const sockaddr_storage& peer)
{
    // Zero-filled, so a failed inet_ntop still leaves an empty, terminated string.
    char text[INET6_ADDRSTRLEN] = {};
    if (peer.ss_family == AF_INET) {
        sockaddr_in v4 {};
        std::memcpy(&v4, &peer, sizeof v4);
        ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    } else if (peer.ss_family == AF_INET6) {
        sockaddr_in6 v6 {};
        std::memcpy(&v6, &peer, sizeof v6);
        ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    } else {
        // For example, family 1 gives the text "an address of family 1".
        return "an address of family " + std::to_string(peer.ss_family);
    }
    return text;
}

} // namespace gd::device
