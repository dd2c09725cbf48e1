#include "RapiServer.h"

#include "PeerCheck.h"
#include "RapiHandlers.h"
#include "WireSocket.h"

#include <QString>

#include <algorithm>
#include <cstdio>
#include <utility>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace gd::emu {

using namespace activesync;

namespace {

constexpr auto kReplyTimeout = std::chrono::seconds(10);

} // namespace

RapiServer::RapiServer(
    DeviceState& state, const device::DeviceFileSystem& files, OpenFiles& opens, ModuleHost& modules)
    : m_state(state)
    , m_files(files)
    , m_opens(opens)
    , m_modules(modules)
{
}

RapiServer::~RapiServer()
{
    Shutdown();
}

bool RapiServer::Start(QString& message)
{
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* list = nullptr;
    const std::string port = std::to_string(m_state.Options().listenPort);
    if (const int rc = ::getaddrinfo(m_state.Options().listenHost.c_str(), port.c_str(), &hints, &list); rc != 0) {
        message
            = QStringLiteral("cannot resolve %1: %2")
                  .arg(QString::fromStdString(m_state.Options().listenHost), QString::fromLocal8Bit(gai_strerror(rc)));
        return false;
    }
    for (addrinfo* a = list; a && !m_listen.valid(); a = a->ai_next) {
        desktop::UniqueFd fd(::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol));
        const int one = 1;
        if (!fd.valid() || ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0
            || ::bind(fd.get(), a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd.get(), 16) != 0)
            continue;
        sockaddr_storage bound {};
        socklen_t length = sizeof bound;
        ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&bound), &length);
        m_port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                                   : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
        m_listen = std::move(fd);
    }
    ::freeaddrinfo(list);
    if (!m_listen.valid()) {
        message = QStringLiteral("cannot listen on %1:%2")
                      .arg(QString::fromStdString(m_state.Options().listenHost))
                      .arg(m_state.Options().listenPort);
        return false;
    }
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        message = QStringLiteral("cannot make a pipe");
        return false;
    }
    m_wakeRead.reset(pipeFds[0]);
    m_wakeWrite.reset(pipeFds[1]);
    m_acceptThread = std::thread([this] { AcceptLoop(); });
    return true;
}

void RapiServer::AcceptLoop()
{
    while (!m_stopping) {
        pollfd fds[2] = { { m_listen.get(), POLLIN, 0 }, { m_wakeRead.get(), POLLIN, 0 } };
        if (::poll(fds, 2, 1000) <= 0) {
            ReapFinished();
            continue;
        }
        if (fds[1].revents)
            break;
        desktop::UniqueFd client(::accept4(m_listen.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!client.valid())
            continue;
        ReapFinished();
        if (!m_state.plugged || !PeerIsSameUser(client.get()))
            continue; // closed at once
        const int one = 1;
        ::setsockopt(client.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            break;
        if (m_connections.size() >= kMaxLinks) {
            if (!std::exchange(m_full, true))
                std::fprintf(stderr, "ceemu: %zu links are open; new links are closed until one ends\n", kMaxLinks);
            continue; // closed at once
        }
        m_full = false;
        Connection& c = m_connections.emplace_back();
        c.fd = std::move(client);
        c.thread = std::thread([this, &c] {
            Serve(c);
            {
                std::lock_guard ended(m_mutex);
                c.done = true;
            }
            m_linkEnded.notify_all();
        });
    }
}

void RapiServer::ReapFinished()
{
    std::lock_guard lock(m_mutex);
    for (auto it = m_connections.begin(); it != m_connections.end();) {
        if (it->done) {
            it->thread.join();
            it = m_connections.erase(it);
        } else {
            ++it;
        }
    }
}

void RapiServer::CutAll()
{
    std::lock_guard lock(m_mutex);
    for (Connection& c : m_connections)
        ::shutdown(c.fd.get(), SHUT_RDWR);
}

void RapiServer::PullCable()
{
    m_state.plugged = false;
    CutAll();
}

void RapiServer::PlugCable()
{
    m_state.plugged = true;
}

bool RapiServer::Shutdown()
{
    if (m_stopping.exchange(true))
        return true;
    if (m_wakeWrite.valid()) {
        const char byte = 1;
        (void)!::write(m_wakeWrite.get(), &byte, 1);
    }
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    std::unique_lock lock(m_mutex);
    // One deadline for every goodbye: a peer that reads nothing, or a reply stuck on its way
    // out, costs the others nothing. A link whose reply is still being sent gets no goodbye.
    const auto goodbyeDeadline = Clock::now() + std::chrono::milliseconds(500);
    for (Connection& c : m_connections) {
        if (std::unique_lock send(c.sendMutex, goodbyeDeadline); send.owns_lock()) {
            Frame bye;
            bye.op = Op::Goodbye;
            SendFrame(c.fd.get(), bye, goodbyeDeadline);
        }
        ::shutdown(c.fd.get(), SHUT_RDWR);
    }
    const bool allEnded = m_linkEnded.wait_for(lock, kLinkEndTimeout, [this] {
        return std::all_of(m_connections.begin(), m_connections.end(), [](const Connection& c) { return c.done; });
    });
    for (auto it = m_connections.begin(); it != m_connections.end();) {
        if (it->done) {
            it->thread.join();
            it = m_connections.erase(it);
        } else {
            // Stuck in a device call: left running, with its connection, until the process ends.
            it->thread.detach();
            ++it;
        }
    }
    if (!allEnded)
        std::fprintf(stderr, "ceemu: %zu links did not end; not waiting for them\n", m_connections.size());
    return allEnded;
}

bool RapiServer::WaitWhileHeld(int fd)
{
    while (!m_stopping && !m_state.HoldReleased()) {
        pollfd p { fd, POLLRDHUP, 0 };
        if (::poll(&p, 1, 50) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)))
            return false;
    }
    return !m_stopping;
}

void RapiServer::Serve(Connection& connection)
{
    const int fd = connection.fd.get();
    const RapiDevice device { m_state, m_files, m_opens, m_modules };
    RapiSession session;
    const auto helloDeadline = Clock::now() + std::chrono::milliseconds(kHelloTimeoutMs);
    for (;;) {
        // A desktop's calls come in runs (the next one after its store stage of a capture, say),
        // so the next request is looked for without sleeping for a while first: it is then
        // served without waiting for this thread's core to be woken.
        if (session.greeted)
            SpinUntilReadable(fd, Clock::now() + kNextRequestSpin);
        Frame request;
        // Until Hello a link gets a deadline and the greeting's size; then it may idle.
        const IoStatus status = session.greeted ? ReceiveFrame(fd, request, Clock::now() + std::chrono::hours(24))
                                                : ReceiveFrame(fd, request, helloDeadline, kMaxGreetingBody);
        if (status == IoStatus::Timeout && session.greeted)
            continue;
        if (status != IoStatus::Ok || m_stopping || !m_state.plugged)
            break;
        if (request.IsReply())
            continue;
        if (request.op == Op::Goodbye)
            break;
        if (m_state.TakeHold(OperationName(request.op))) {
            const bool released = WaitWhileHeld(fd);
            m_state.EndHold();
            if (!released)
                break; // a request whose link ended is never served
        }
        RapiAnswer answer;
        if (!session.greeted && request.op != Op::Hello) {
            answer.Put(StatusReply { ERROR_NOT_CONNECTED });
            answer.closeAfter = true;
        } else if (const RapiHandler handler = FindRapiHandler(request.op)) {
            PayloadReader in(request.payload);
            handler(device, session, in, answer);
        } else {
            answer.Put(StatusReply { ERROR_CALL_NOT_IMPLEMENTED });
        }
        Frame reply;
        reply.requestId = request.requestId;
        reply.op = request.op;
        reply.flags = kFlagReply;
        reply.payload = answer.payload.Take();
        {
            std::lock_guard<std::timed_mutex> send(connection.sendMutex);
            if (SendFrame(fd, reply, Clock::now() + kReplyTimeout, answer.invoked.Output()) != IoStatus::Ok)
                break;
        }
        if (answer.closeAfter)
            break;
    }
    ::shutdown(fd, SHUT_RDWR);
}

} // namespace gd::emu
