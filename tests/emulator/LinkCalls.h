#pragma once
// Links of a test's own to an emulator, for what the remote API library does not do: several
// links at once, frames it never sends, links that stop reading.

#include "EmulatorFixture.h"
#include "RapiMessages.h"
#include "WireSocket.h"

#include <chrono>
#include <memory>

namespace linkcalls {

using namespace gd::activesync;

inline Clock::time_point Soon()
{
    return Clock::now() + std::chrono::seconds(5);
}

inline Endpoint EndpointOf(const EmulatorProcess& emu)
{
    return { "127.0.0.1", emu.Port() };
}

// A link that has said Hello; null when the handshake failed.
inline std::unique_ptr<RapiConnection> Greeted(const EmulatorProcess& emu)
{
    auto link = std::make_unique<RapiConnection>();
    return link->Connect(EndpointOf(emu), 5000, u"test") == CallStatus::Ok ? std::move(link) : nullptr;
}

// One request and its reply; a failed call answers ERROR_NOT_CONNECTED.
template <class Request> typename Request::Reply Call(RapiConnection& link, const Request& request)
{
    typename Request::Reply reply { ERROR_NOT_CONNECTED };
    std::vector<std::uint8_t> payload;
    if (link.Call(Request::kOp, EncodePayload(request), payload, 5000) == CallStatus::Ok) {
        PayloadReader reader(payload);
        Request::Reply::Decode(reader, reply);
    }
    return reply;
}

// Whether the emulator ends the link within the bound (frames it sends first, a goodbye,
// are passed over).
inline bool ClosedByDevice(int fd, std::chrono::milliseconds bound)
{
    const auto deadline = Clock::now() + bound;
    for (;;) {
        Frame frame;
        const IoStatus status = ReceiveFrame(fd, frame, deadline);
        if (status != IoStatus::Ok)
            return status == IoStatus::Closed;
    }
}

} // namespace linkcalls
