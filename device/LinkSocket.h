#pragma once
// One accepted connection of the Smartphone link. The thread that talks over it (the
// client-wait thread or a capture) may meet a thread that ends the link (a device notification
// on the main thread): Shutdown only shuts the socket down, so a send or receive in progress
// fails at once, and the descriptor is closed when its last owner (a shared_ptr) lets go, so no
// thread ever uses a closed or reused descriptor. Every wait has a deadline.

#include "UniqueFd.h"

#include <chrono>
#include <cstddef>
#include <string_view>

namespace gd::device {

using LinkClock = std::chrono::steady_clock;

enum class LinkIo {
    Ok,
    Closed, // the client closed the connection
    Error, // see the error number
    Timeout, // the deadline passed first
};

struct LinkReceive {
    LinkIo status = LinkIo::Ok;
    int nError = 0; // errno for Error
    std::size_t nReceived = 0;
};

class LinkSocket {
public:
    explicit LinkSocket(gd::desktop::UniqueFd fd);
    LinkSocket(const LinkSocket&) = delete;
    LinkSocket& operator=(const LinkSocket&) = delete;

    // Sends the whole command before the deadline; 0 or an error number. The client says
    // nothing unasked, so a connection with something to read before a command has been
    // closed by the client (EPIPE, or the error it left) or is out of step (EPROTO): that
    // command is not sent.
    int SendCommand(std::string_view command, LinkClock::time_point deadline);
    // Exactly `size` bytes, or the reason there are fewer.
    LinkReceive Receive(void* data, std::size_t size, LinkClock::time_point deadline);
    // Both directions; any thread, any number of times.
    void Shutdown();

private:
    gd::desktop::UniqueFd m_fd;
};

} // namespace gd::device
