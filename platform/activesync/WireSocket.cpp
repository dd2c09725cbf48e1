#include "WireSocket.h"

#include "RapiMessages.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

namespace gd::activesync {

namespace {

int RemainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0)
        return 0;
    return left > 60000 ? 60000 : static_cast<int>(left);
}

// Waits for the socket to become ready; false at the deadline.
bool WaitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        pollfd p { fd, events, 0 };
        const int rc = ::poll(&p, 1, RemainingMs(deadline));
        if (rc > 0)
            return true;
        if (rc == 0)
            return false;
        if (errno != EINTR)
            return true; // let the following read or write report the error
    }
}

// Polls for `events` without sleeping, yielding the core between looks, until they come or `end`
// passes (SpinUntilReadable).
bool SpinUntilReady(int fd, short events, Clock::time_point end)
{
    for (;;) {
        pollfd p { fd, events, 0 };
        if (::poll(&p, 1, 0) != 0)
            return true;
        if (Clock::now() >= end)
            return false;
        ::sched_yield();
    }
}

// Receives `size` bytes; `begun`: bytes of the same frame came before, so the rest is looked for
// without sleeping for kRestSpin before the receive sleeps until it comes.
IoStatus ReceiveAll(int fd, std::uint8_t* data, std::size_t size, Clock::time_point deadline, bool begun)
{
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::recv(fd, data + got, size - got, MSG_DONTWAIT);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
            continue;
        }
        if (n == 0)
            return IoStatus::Closed;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return IoStatus::Closed;
        if ((begun || got > 0) && SpinUntilReady(fd, POLLIN, std::min(deadline, Clock::now() + kRestSpin)))
            continue;
        if (!WaitFor(fd, POLLIN, deadline))
            return IoStatus::Timeout;
    }
    return IoStatus::Ok;
}

} // namespace

bool SpinUntilReadable(int fd, Clock::time_point end)
{
    return SpinUntilReady(fd, POLLIN, end);
}

bool ParseEndpoint(const std::string& text, Endpoint& out)
{
    std::string host;
    std::string port;
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find(']');
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':')
            return false;
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else {
        const auto colon = text.rfind(':');
        if (colon == std::string::npos || text.find(':') != colon)
            return false;
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    if (host.empty() || port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long number = std::strtoul(port.c_str(), nullptr, 10);
    if (number > 65535)
        return false;
    out.host = host;
    out.port = static_cast<std::uint16_t>(number);
    return true;
}

Endpoint DeviceEndpointFromEnvironment()
{
    Endpoint endpoint { "127.0.0.1", kDefaultDevicePort };
    if (const char* value = std::getenv("GLIMMERDRIFT_DEVICE"); value && *value) {
        Endpoint parsed;
        if (ParseEndpoint(value, parsed))
            endpoint = parsed;
    }
    return endpoint;
}

desktop::UniqueFd ConnectTcp(const Endpoint& endpoint, Clock::time_point deadline)
{
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* list = nullptr;
    const std::string port = std::to_string(endpoint.port);
    if (::getaddrinfo(endpoint.host.c_str(), port.c_str(), &hints, &list) != 0)
        return {};
    desktop::UniqueFd result;
    for (addrinfo* a = list; a && !result.valid(); a = a->ai_next) {
        desktop::UniqueFd fd(::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol));
        if (!fd.valid())
            continue;
        if (::connect(fd.get(), a->ai_addr, a->ai_addrlen) != 0) {
            if (errno != EINPROGRESS || !WaitFor(fd.get(), POLLOUT, deadline))
                continue;
            int error = 0;
            socklen_t len = sizeof error;
            if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0)
                continue;
        }
        const int one = 1;
        ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        result = std::move(fd);
    }
    ::freeaddrinfo(list);
    return result;
}

// Sends all bytes; `more` tells the kernel that further bytes follow at once (MSG_MORE), so a
// frame's parts leave together instead of as small packets of their own.
IoStatus SendPart(int fd, const std::uint8_t* data, std::size_t size, bool more, Clock::time_point deadline)
{
    const int flags = MSG_NOSIGNAL | MSG_DONTWAIT | (more ? MSG_MORE : 0);
    std::size_t sent = 0;
    while (sent < size) {
        const ssize_t n = ::send(fd, data + sent, size - sent, flags);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return IoStatus::Closed;
        // The peer is reading what went before (a frame is read as it comes): room is looked
        // for without sleeping for a while first, as the rest of a frame is.
        if (SpinUntilReady(fd, POLLOUT, std::min(deadline, Clock::now() + kRestSpin)))
            continue;
        if (!WaitFor(fd, POLLOUT, deadline))
            return IoStatus::Timeout;
    }
    return IoStatus::Ok;
}

IoStatus SendAll(int fd, const std::uint8_t* data, std::size_t size, Clock::time_point deadline)
{
    return SendPart(fd, data, size, false, deadline);
}

IoStatus SendFrame(int fd, const Frame& frame, Clock::time_point deadline, std::span<const std::uint8_t> tail)
{
    const std::size_t payload = frame.payload.size() + tail.size();
    if (payload > kMaxFrameBody - kMinFrameBody)
        return IoStatus::TooLarge;
    // Header, payload and tail go out without being copied into one buffer.
    Frame head = { frame.requestId, frame.op, frame.flags, {} };
    std::vector<std::uint8_t> header = EncodeFrame(head);
    const auto body = static_cast<std::uint32_t>(kMinFrameBody + payload);
    for (int i = 0; i < 4; ++i)
        header[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(body >> (8 * i));
    if (const IoStatus s = SendPart(fd, header.data(), header.size(), payload > 0, deadline); s != IoStatus::Ok)
        return s;
    if (const IoStatus s = SendPart(fd, frame.payload.data(), frame.payload.size(), !tail.empty(), deadline);
        s != IoStatus::Ok)
        return s;
    return SendPart(fd, tail.data(), tail.size(), false, deadline);
}

IoStatus ReceiveFrame(int fd, Frame& frame, Clock::time_point deadline, std::uint32_t maxBody)
{
    std::uint8_t header[kFrameHeaderBytes];
    if (const IoStatus s = ReceiveAll(fd, header, sizeof header, deadline, false); s != IoStatus::Ok)
        return s;
    std::uint32_t bodyLength = 0;
    Frame head;
    if (DecodeFrameHeader(header, bodyLength, head) != DecodeStatus::Ok || bodyLength > maxBody)
        return IoStatus::TooLarge;
    // Within the capacity at hand the payload is read in one go; past it, in steps that double
    // (from 64 KiB), each taken once the bytes before it have arrived.
    constexpr std::size_t kFirstStep = 64 * 1024;
    const std::size_t size = bodyLength - kMinFrameBody;
    const std::size_t ready = std::max(frame.payload.capacity(), kFirstStep);
    frame.payload.clear();
    for (std::size_t have = 0; have < size;) {
        const std::size_t next = size <= ready ? size : std::min(size, std::max(ready, 2 * have));
        frame.payload.resize(next);
        if (const IoStatus s = ReceiveAll(fd, frame.payload.data() + have, next - have, deadline, true);
            s != IoStatus::Ok)
            return s;
        have = next;
    }
    frame.requestId = head.requestId;
    frame.op = head.op;
    frame.flags = head.flags;
    return IoStatus::Ok;
}

CallStatus RapiConnection::Connect(const Endpoint& endpoint, int timeoutMs, std::u16string_view clientName)
{
    std::lock_guard lock(m_mutex);
    CloseLocked();
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    desktop::UniqueFd fd = ConnectTcp(endpoint, deadline);
    if (!fd.valid())
        return CallStatus::NotConnected;
    Frame hello;
    hello.requestId = m_nextId++;
    hello.op = HelloRequest::kOp;
    hello.payload
        = EncodePayload(HelloRequest { .version = kProtocolVersion, .clientName = std::u16string(clientName) });
    if (SendFrame(fd.get(), hello, deadline) != IoStatus::Ok)
        return CallStatus::LinkLost;
    Frame reply;
    const IoStatus status = ReceiveFrame(fd.get(), reply, deadline);
    if (status == IoStatus::Timeout)
        return CallStatus::Timeout;
    if (status != IoStatus::Ok)
        return CallStatus::LinkLost;
    PayloadReader reader(reply.payload);
    HelloReply answer;
    if (!reply.IsReply() || reply.op != Op::Hello || reply.requestId != hello.requestId
        || !HelloReply::Decode(reader, answer) || answer.error != 0 || answer.version != kProtocolVersion)
        return CallStatus::Refused;
    m_identity = answer.identity;
    m_endpoint = endpoint;
    std::lock_guard fdLock(m_fdMutex);
    m_fd = std::move(fd);
    return CallStatus::Ok;
}

void RapiConnection::Close(bool sayGoodbye)
{
    std::unique_lock lock(m_mutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        // A call is in flight, perhaps to a device that stopped answering: cut the link under
        // it rather than wait for its bound. It fails at once and lets go of the connection.
        {
            std::lock_guard fdLock(m_fdMutex);
            if (m_fd.valid())
                ::shutdown(m_fd.get(), SHUT_RDWR);
        }
        lock.lock();
        sayGoodbye = false; // the link is gone already
    }
    if (sayGoodbye && m_fd.valid()) {
        Frame bye;
        bye.op = Op::Goodbye;
        SendFrame(m_fd.get(), bye, Clock::now() + std::chrono::milliseconds(200));
    }
    CloseLocked();
}

void RapiConnection::CloseLocked()
{
    std::lock_guard fdLock(m_fdMutex);
    if (m_fd.valid())
        ::shutdown(m_fd.get(), SHUT_RDWR);
    m_fd.reset();
}

bool RapiConnection::IsConnected() const
{
    std::lock_guard fdLock(m_fdMutex); // not m_mutex: answered during a call too
    return m_fd.valid();
}

bool RapiConnection::ConnectedTo(const Endpoint& endpoint) const
{
    std::lock_guard lock(m_mutex);
    return m_fd.valid() && m_endpoint.host == endpoint.host && m_endpoint.port == endpoint.port;
}

DeviceIdentity RapiConnection::Identity() const
{
    std::lock_guard lock(m_mutex);
    return m_identity;
}

int RapiConnection::NativeSocket() const
{
    std::lock_guard lock(m_mutex);
    return m_fd.get();
}

CallStatus RapiConnection::Call(
    Op op, std::vector<std::uint8_t> payload, std::vector<std::uint8_t>& reply, int timeoutMs)
{
    std::lock_guard lock(m_mutex);
    if (!m_fd.valid())
        return CallStatus::NotConnected;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    Frame request;
    request.requestId = m_nextId++;
    if (m_nextId == 0)
        m_nextId = 1;
    request.op = op;
    request.payload = std::move(payload);
    if (const IoStatus s = SendFrame(m_fd.get(), request, deadline); s != IoStatus::Ok) {
        CloseLocked();
        return s == IoStatus::Timeout ? CallStatus::Timeout : CallStatus::LinkLost;
    }
    // A device that answered the last call within kAnswerSpin is looked for without sleeping
    // for that long (SpinUntilReadable): the wake-up saved is a large part of a quick call. A
    // device that takes longer is not spun for again until it answers quickly again, so
    // waiting for a slow one costs no processor time.
    const auto sent = Clock::now();
    const bool spin = m_answersQuickly;
    if (spin)
        m_answersQuickly = SpinUntilReadable(m_fd.get(), std::min(deadline, sent + kAnswerSpin));
    for (;;) {
        Frame& answer = m_incoming;
        const IoStatus s = ReceiveFrame(m_fd.get(), answer, deadline);
        if (s != IoStatus::Ok) {
            CloseLocked();
            return s == IoStatus::Timeout ? CallStatus::Timeout : CallStatus::LinkLost;
        }
        if (!answer.IsReply()) {
            if (answer.op == Op::Goodbye) {
                CloseLocked();
                return CallStatus::LinkLost;
            }
            continue; // nothing else unsolicited is defined; ignore it
        }
        if (answer.requestId != request.requestId || answer.op != op) {
            CloseLocked();
            return CallStatus::LinkLost;
        }
        if (!spin)
            m_answersQuickly = Clock::now() - sent < kAnswerSpin;
        reply.swap(answer.payload);
        return CallStatus::Ok;
    }
}

CallStatus RapiConnection::WaitUnsolicited(Frame& frame, int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    if (!m_fd.valid())
        return CallStatus::NotConnected;
    pollfd p { m_fd.get(), POLLIN, 0 };
    lock.unlock();
    const int rc = ::poll(&p, 1, timeoutMs);
    lock.lock();
    if (!m_fd.valid())
        return CallStatus::NotConnected;
    if (rc <= 0)
        return CallStatus::Timeout;
    std::uint8_t peek = 0;
    const ssize_t n = ::recv(m_fd.get(), &peek, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        CloseLocked();
        return CallStatus::LinkLost;
    }
    if (n < 0)
        return CallStatus::Timeout;
    const IoStatus s = ReceiveFrame(m_fd.get(), frame, Clock::now() + std::chrono::milliseconds(timeoutMs));
    if (s != IoStatus::Ok) {
        CloseLocked();
        return CallStatus::LinkLost;
    }
    return CallStatus::Ok;
}

} // namespace gd::activesync
