#include "RapiServer.h"

#include "DeviceRegistry.h"
#include "PeerCheck.h"
#include "ProgramLauncher.h"
#include "RapiWire.h"
#include "WireSocket.h"

#include <QString>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>

namespace gd::emu {

using namespace activesync;

namespace {

constexpr auto kReplyTimeout = std::chrono::seconds(10);
constexpr std::uint32_t kMaxReadChunk = 4u * 1024u * 1024u;

// What one link has open.
struct Session {
    std::map<std::uint32_t, desktop::UniqueFd> files;
    std::map<std::uint32_t, QString> keys;
    std::uint32_t nextHandle = 1;
    bool greeted = false;
};

QString ToQString(const std::u16string& s)
{
    return QString::fromStdU16String(s);
}

} // namespace

RapiServer::RapiServer(DeviceState& state, const device::DeviceFileSystem& files, ModuleHost& modules)
    : m_state(state)
    , m_files(files)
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
        Connection& c = m_connections.emplace_back();
        c.fd = std::move(client);
        c.thread = std::thread([this, &c] {
            Serve(c);
            c.done = true;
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

void RapiServer::Shutdown()
{
    if (m_stopping.exchange(true))
        return;
    if (m_wakeWrite.valid()) {
        const char byte = 1;
        (void)!::write(m_wakeWrite.get(), &byte, 1);
    }
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    {
        std::lock_guard lock(m_mutex);
        for (Connection& c : m_connections) {
            std::lock_guard send(c.sendMutex);
            Frame bye;
            bye.op = Op::Goodbye;
            SendFrame(c.fd.get(), bye, Clock::now() + std::chrono::milliseconds(500));
            ::shutdown(c.fd.get(), SHUT_RDWR);
        }
    }
    std::lock_guard lock(m_mutex);
    for (Connection& c : m_connections)
        if (c.thread.joinable())
            c.thread.join();
    m_connections.clear();
}

void RapiServer::Serve(Connection& connection)
{
    const int fd = connection.fd.get();
    Session session;
    for (;;) {
        Frame request;
        const IoStatus status = ReceiveFrame(fd, request, Clock::now() + std::chrono::hours(24));
        if (status == IoStatus::Timeout)
            continue;
        if (status != IoStatus::Ok || m_stopping || !m_state.plugged)
            break;
        if (request.IsReply())
            continue;
        if (request.op == Op::Goodbye)
            break;
        PayloadReader in(request.payload);
        PayloadWriter out;
        InvokeResult invoked; // the answer of a remote call, sent after the payload
        bool closeAfter = false;
        if (!session.greeted && request.op != Op::Hello) {
            out.U32(ERROR_NOT_CONNECTED);
            closeAfter = true;
        } else {
            switch (request.op) {
            case Op::Hello: {
                std::uint32_t version = 0;
                std::u16string client;
                if (!in.U32(version) || !in.Str(client) || version != kProtocolVersion) {
                    out.U32(ERROR_NOT_SUPPORTED);
                    closeAfter = true;
                    break;
                }
                const EmulatorOptions& o = m_state.Options();
                DeviceIdentity id;
                id.deviceType = m_state.DeviceType().toStdU16String();
                id.oemInfo = o.smartphone ? u"Glimmerdrift Emulator Smartphone" : u"Glimmerdrift Emulator Pocket PC";
                id.osMajor = o.osMajor;
                id.osMinor = o.osMinor;
                id.osBuild = o.osBuild;
                id.processorArchitecture = o.cpuArchitecture;
                id.processorLevel = o.cpuLevel;
                out.U32(0).U32(kProtocolVersion);
                EncodeIdentity(out, id);
                session.greeted = true;
                break;
            }
            case Op::Ping:
                out.U32(0);
                break;
            case Op::CreateFile: {
                std::u16string path;
                std::uint32_t access = 0, share = 0, disposition = 0, attributes = 0;
                if (!in.Str(path) || !in.U32(access) || !in.U32(share) || !in.U32(disposition) || !in.U32(attributes)) {
                    out.U32(ERROR_INVALID_PARAMETER).U32(kInvalidWireHandle);
                    break;
                }
                desktop::UniqueFd file;
                const DWORD error = m_files.OpenFile(path, access, disposition, attributes, file);
                if (error != 0) {
                    out.U32(error).U32(kInvalidWireHandle);
                    break;
                }
                const std::uint32_t handle = session.nextHandle++;
                session.files[handle] = std::move(file);
                out.U32(0).U32(handle);
                break;
            }
            case Op::WriteFile: {
                std::uint32_t handle = 0;
                std::vector<std::uint8_t> data;
                if (!in.U32(handle) || !in.Bytes(data)) {
                    out.U32(ERROR_INVALID_PARAMETER).U32(0);
                    break;
                }
                auto it = session.files.find(handle);
                if (it == session.files.end()) {
                    out.U32(ERROR_INVALID_HANDLE).U32(0);
                    break;
                }
                std::size_t written = 0;
                while (written < data.size()) {
                    const ssize_t n = ::write(it->second.get(), data.data() + written, data.size() - written);
                    if (n <= 0)
                        break;
                    written += static_cast<std::size_t>(n);
                }
                out.U32(written == data.size() ? 0 : ERROR_WRITE_FAULT).U32(static_cast<std::uint32_t>(written));
                break;
            }
            case Op::ReadFile: {
                std::uint32_t handle = 0, count = 0;
                if (!in.U32(handle) || !in.U32(count)) {
                    out.U32(ERROR_INVALID_PARAMETER).Bytes({});
                    break;
                }
                auto it = session.files.find(handle);
                if (it == session.files.end()) {
                    out.U32(ERROR_INVALID_HANDLE).Bytes({});
                    break;
                }
                std::vector<std::uint8_t> data(count < kMaxReadChunk ? count : kMaxReadChunk);
                const ssize_t n = ::read(it->second.get(), data.data(), data.size());
                data.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
                out.U32(n < 0 ? ERROR_READ_FAULT : 0).Bytes(data);
                break;
            }
            case Op::CloseHandle: {
                std::uint32_t handle = 0;
                const bool ok = in.U32(handle) && session.files.erase(handle) == 1;
                out.U32(ok ? 0 : ERROR_INVALID_HANDLE);
                break;
            }
            case Op::DeleteFile: {
                std::u16string path;
                out.U32(in.Str(path) ? m_files.DeleteFile(path) : ERROR_INVALID_PARAMETER);
                break;
            }
            case Op::GetFileAttributes: {
                std::u16string path;
                DWORD attributes = INVALID_FILE_ATTRIBUTES;
                const DWORD error = in.Str(path) ? m_files.GetAttributes(path, attributes) : ERROR_INVALID_PARAMETER;
                out.U32(error).U32(error ? INVALID_FILE_ATTRIBUTES : attributes);
                break;
            }
            case Op::SetFileAttributes: {
                std::u16string path;
                std::uint32_t attributes = 0;
                out.U32(in.Str(path) && in.U32(attributes) ? m_files.SetAttributes(path, attributes)
                                                           : ERROR_INVALID_PARAMETER);
                break;
            }
            case Op::GetVersion: {
                const EmulatorOptions& o = m_state.Options();
                out.U32(0).U32(o.osMajor).U32(o.osMinor).U32(o.osBuild).U32(VER_PLATFORM_WIN32_CE).Str(u"");
                break;
            }
            case Op::GetSystemInfo: {
                const EmulatorOptions& o = m_state.Options();
                out.U32(0).U16(o.cpuArchitecture).U16(o.cpuLevel).U16(0).U32(4096).U32(1);
                break;
            }
            case Op::CreateProcess: {
                std::u16string program, commandLine;
                if (!in.Str(program) || !in.Str(commandLine)) {
                    out.U32(ERROR_INVALID_PARAMETER).U32(0);
                    break;
                }
                std::uint32_t pid = 0;
                const DWORD error = LaunchDeviceProgram(m_state, m_files, program, commandLine, pid);
                out.U32(error).U32(pid);
                break;
            }
            case Op::RegOpenKey: {
                std::uint32_t parent = 0;
                std::u16string sub;
                if (!in.U32(parent) || !in.Str(sub)) {
                    out.U32(ERROR_INVALID_PARAMETER).U32(0);
                    break;
                }
                QString base = device::DeviceRegistry::RootName(parent);
                if (base.isEmpty()) {
                    auto it = session.keys.find(parent);
                    base = it == session.keys.end() ? QString() : it->second;
                }
                if (base.isEmpty()) {
                    out.U32(ERROR_INVALID_HANDLE).U32(0);
                    break;
                }
                const QString key = device::DeviceRegistry::JoinKey(base, ToQString(sub));
                const device::DeviceRegistry registry(m_state.RegistryPath());
                const DWORD error = key.isEmpty() ? ERROR_INVALID_PARAMETER : registry.KeyExists(key);
                if (error != 0) {
                    out.U32(error).U32(0);
                    break;
                }
                const std::uint32_t handle = session.nextHandle++;
                session.keys[handle] = key;
                out.U32(0).U32(handle);
                break;
            }
            case Op::RegQueryValue: {
                std::uint32_t handle = 0, room = 0;
                std::u16string name;
                if (!in.U32(handle) || !in.Str(name) || !in.U32(room)) {
                    out.U32(ERROR_INVALID_PARAMETER).U32(0).U32(0).Bytes({});
                    break;
                }
                QString key = device::DeviceRegistry::RootName(handle);
                if (key.isEmpty()) {
                    auto it = session.keys.find(handle);
                    key = it == session.keys.end() ? QString() : it->second;
                }
                if (key.isEmpty()) {
                    out.U32(ERROR_INVALID_HANDLE).U32(0).U32(0).Bytes({});
                    break;
                }
                desktop::RegValue value;
                const DWORD error
                    = device::DeviceRegistry(m_state.RegistryPath()).QueryValue(key, ToQString(name), value);
                if (error != 0) {
                    out.U32(error).U32(0).U32(0).Bytes({});
                    break;
                }
                const auto size = static_cast<std::uint32_t>(value.data.size());
                const bool fits = size <= room;
                out.U32(fits ? 0 : ERROR_MORE_DATA).U32(value.type).U32(size);
                if (fits)
                    out.Bytes({ reinterpret_cast<const std::uint8_t*>(value.data.constData()), size });
                else
                    out.Bytes({});
                break;
            }
            case Op::RegCloseKey: {
                std::uint32_t handle = 0;
                const bool ok = in.U32(handle) && session.keys.erase(handle) == 1;
                out.U32(ok ? 0 : ERROR_INVALID_HANDLE);
                break;
            }
            case Op::Invoke: {
                std::u16string module, function;
                std::vector<std::uint8_t> input;
                std::uint8_t form = 0;
                if (!in.Str(module) || !in.Str(function) || !in.Bytes(input) || !in.U8(form) || form > 1) {
                    out.U32(ERROR_INVALID_PARAMETER).I32(E_INVALIDARG).Bytes({});
                    break;
                }
                invoked = m_modules.Invoke(module, function, std::move(input), form == 1);
                if (invoked.Output().size() > kMaxFrameBody - 64) {
                    invoked.DropOutput();
                    invoked.error = ERROR_NOT_ENOUGH_MEMORY;
                    invoked.result = E_OUTOFMEMORY;
                }
                // The block's count goes here; its bytes follow straight from the answer.
                out.U32(invoked.error).I32(invoked.result).U32(static_cast<std::uint32_t>(invoked.Output().size()));
                break;
            }
            case Op::Goodbye:
                break;
            default:
                out.U32(ERROR_CALL_NOT_IMPLEMENTED);
                break;
            }
        }
        Frame reply;
        reply.requestId = request.requestId;
        reply.op = request.op;
        reply.flags = kFlagReply;
        reply.payload = out.Take();
        {
            std::lock_guard send(connection.sendMutex);
            if (SendFrame(fd, reply, Clock::now() + kReplyTimeout, invoked.Output()) != IoStatus::Ok)
                break;
        }
        if (closeAfter)
            break;
    }
    ::shutdown(fd, SHUT_RDWR);
}

} // namespace gd::emu
