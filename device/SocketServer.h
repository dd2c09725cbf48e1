#pragma once
// The desktop's listening sockets for the Smartphone client: one per passive address of the
// port, IPv4 and IPv6, at most 64. An IPv6 socket takes IPv6 only, since its IPv4 twin holds
// the port on that family. Accept admits only the peers the caller trusts and keeps waiting
// for one until its deadline. Stop, from any thread, ends every Accept for good.

#include "LinkSocket.h"
#include "UniqueFd.h"
#include "WakeEvent.h"

#include <sys/socket.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace gd::device {

class SocketServer {
public:
    static constexpr std::size_t kMaxSockets = 64;
    static constexpr int kBacklog = 5;

    // Opens the sockets for the port (a number as text). Logs at level 1 why the address list
    // failed and why a socket could not be bound. False when no socket listens.
    bool Open(const char* port);
    std::size_t Count() const { return m_sockets.size(); }

    using PeerCheck = std::function<bool(const sockaddr_storage& peer)>;
    // Waits until the deadline for a connection whose peer `trusted` admits, taking the first
    // listening socket that has one, in the order they were opened. Any other connection is
    // closed at once with a level-1 line naming its address, and the wait goes on. Returns an
    // invalid descriptor at the deadline, after Stop, when pAbort (if given) is set, and on a
    // failure (logged).
    gd::desktop::UniqueFd Accept(
        LinkClock::time_point deadline, const PeerCheck& trusted, const WakeEvent* pAbort = nullptr);

    // Ends every Accept, now and later, and gives the port up at once: the sockets stop
    // listening here, and are closed with the last owner.
    void Stop();

private:
    std::vector<gd::desktop::UniqueFd> m_sockets;
    WakeEvent m_stopped; // set once, never taken
};

// A peer that may hand over captures: this computer (127.0.0.0/8, ::1, and 127.0.0.0/8 mapped
// into IPv6), or the device at nDeviceAddr (IPv4 in network byte order, also mapped into IPv6;
// 0 for none).
bool IsTrustedPeer(const sockaddr_storage& peer, std::uint32_t nDeviceAddr);
// The peer's address as text ("192.0.2.7", "fd00::2").
std::string PeerAddressText(const sockaddr_storage& peer);

} // namespace gd::device
