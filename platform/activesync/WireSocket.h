#pragma once
// Frames over a socket with a deadline on every wait, and the desktop's end of a device link.

#include "RapiWire.h"

#include "UniqueFd.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>

namespace gd::activesync {

using Clock = std::chrono::steady_clock;

// Where the device listens. GLIMMERDRIFT_DEVICE holds "host:port" ("[v6addr]:port" for IPv6);
// without it the device is looked for at 127.0.0.1:kDefaultDevicePort.
inline constexpr std::uint16_t kDefaultDevicePort = 47311;
// The per-call bound: RapiCallTimeoutMs() (Rapi.h).

struct Endpoint {
    std::string host;
    std::uint16_t port = 0;
};
bool ParseEndpoint(const std::string& text, Endpoint& out);
Endpoint DeviceEndpointFromEnvironment();

enum class IoStatus { Ok, Timeout, Closed, Error, TooLarge };

// Connects a TCP socket within the deadline. Returns the socket, or an invalid one.
desktop::UniqueFd ConnectTcp(const Endpoint& endpoint, Clock::time_point deadline);
// Sends all bytes (never raises SIGPIPE) or fails at the deadline.
IoStatus SendAll(int fd, const std::uint8_t* data, std::size_t size, Clock::time_point deadline);
// `tail` (if any) is sent as the end of the payload, for large answers that live elsewhere.
IoStatus SendFrame(int fd, const Frame& frame, Clock::time_point deadline, std::span<const std::uint8_t> tail = {});
// Reads one frame: the header, the length check against the cap (or against maxBody when that
// is lower; TooLarge), then the payload into frame.payload. The payload's capacity is reused;
// beyond it memory grows with the bytes received, so a header that announces a long frame
// costs nothing until its bytes come.
IoStatus ReceiveFrame(int fd, Frame& frame, Clock::time_point deadline, std::uint32_t maxBody = kMaxFrameBody);

// Looks for bytes to read (or the link's end) without sleeping until they come or `end`
// passes, giving the core to any other thread that wants it meanwhile; true when they came.
// For waits that are usually short: a thread that sleeps waits first for its core to be woken
// when the bytes arrive, which on a virtual machine costs 0.05 to 1 ms and leaves the core
// slower for a while after.
bool SpinUntilReadable(int fd, Clock::time_point end);

// How long each side of a link looks for bytes (SpinUntilReadable) before it sleeps until they
// come: a call for the answer of a device that answered the last one that quickly; a device's
// link thread for the next request after an answer; either side for the rest of a frame that
// has begun (or, sending, for room for the rest of one), which the other side is at work on.
inline constexpr std::chrono::microseconds kAnswerSpin { 2000 };
inline constexpr std::chrono::microseconds kNextRequestSpin { 1500 };
inline constexpr std::chrono::microseconds kRestSpin { 500 };

enum class CallStatus { Ok, NotConnected, Timeout, LinkLost, Refused };

// The desktop's end of one link: connect with the handshake, then request/reply calls.
// Calls from several threads are serialised. After a timeout or a lost link the connection is
// closed (a late reply could otherwise be taken for the next call's) and every further call
// answers NotConnected until Connect succeeds again. Close never waits for a call in flight on
// another thread: it shuts the socket down under that call, which then fails at once (LinkLost),
// so ending a session on a device that stopped answering costs no call's bound.
class RapiConnection {
public:
    RapiConnection() = default;
    RapiConnection(const RapiConnection&) = delete;
    RapiConnection& operator=(const RapiConnection&) = delete;

    // Connects and shakes hands within timeoutMs. Refused: the device answered but would not
    // talk (other protocol version, malformed hello).
    CallStatus Connect(const Endpoint& endpoint, int timeoutMs, std::u16string_view clientName);
    void Close(bool sayGoodbye);
    bool IsConnected() const; // answers at once, also while a call is in flight
    bool ConnectedTo(const Endpoint& endpoint) const;
    DeviceIdentity Identity() const;

    // One call: sends the request and waits for its reply within timeoutMs. The reply's payload
    // is swapped into `reply`, so a caller that keeps its vector keeps its capacity too.
    CallStatus Call(Op op, std::vector<std::uint8_t> payload, std::vector<std::uint8_t>& reply, int timeoutMs);

    // For a watcher: waits up to timeoutMs for a frame the device sends on its own. Returns Ok
    // with frame filled, Timeout when nothing came, LinkLost when the link closed.
    CallStatus WaitUnsolicited(Frame& frame, int timeoutMs);
    int NativeSocket() const;

private:
    void CloseLocked();
    mutable std::mutex m_mutex; // held through a whole call
    mutable std::mutex m_fdMutex; // taken to change m_fd, so Close may shut it down during a call
    Frame m_incoming; // its payload's capacity is reused from call to call
    desktop::UniqueFd m_fd;
    DeviceIdentity m_identity;
    Endpoint m_endpoint;
    std::uint32_t m_nextId = 1;
    bool m_answersQuickly = true; // the last answer came within the time a call spins for it
};

} // namespace gd::activesync
