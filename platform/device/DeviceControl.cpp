/*
 * Talks to the emulator over the Unix socket named by kEnvControl, one line per message. Each call
 * opens its own connection. ReadLine keeps bytes past a line break in a pending buffer. OpenFeed
 * hands its connection, with whatever arrived after the answer line, to a detached reader thread
 * that owns and closes it.
 */
#include "DeviceControl.h"

#include "DeviceEnvironment.h"
#include "UniqueFd.h"

#include <QUrl>

#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace gd::device {

namespace {

desktop::UniqueFd Connect()
{
    const char* path = std::getenv(kEnvControl);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The path and its terminating zero must fit in sun_path.
    if (!path || std::strlen(path) >= sizeof address.sun_path)
        return {};
    std::memcpy(address.sun_path, path, std::strlen(path) + 1); // the length was checked above
    desktop::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid() || ::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return {};
    return fd;
}

bool SendLine(int fd, const std::string& line)
{
    const std::string text = line + '\n';
    // MSG_NOSIGNAL turns a closed peer into a failed send instead of SIGPIPE; a short send also
    // counts as failure.
    return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

// Reads up to the next line break within timeoutMs (negative: no bound).
bool ReadLine(int fd, std::string& pending, std::string& line, int timeoutMs)
{
    for (;;) {
        if (const auto end = pending.find('\n'); end != std::string::npos) {
            line = pending.substr(0, end);
            pending.erase(0, end + 1);
            return true;
        }
        pollfd p { fd, POLLIN, 0 };
        // A timeout or poll error ends the read, as do end of stream and recv errors below; bytes
        // already gathered stay in pending.
        if (::poll(&p, 1, timeoutMs) <= 0)
            return false;
        char chunk[512];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        pending.append(chunk, static_cast<std::size_t>(n));
    }
}

} // namespace

std::string ControlCommand(const std::string& command, int timeoutMs)
{
    desktop::UniqueFd fd = Connect();
    if (!fd.valid())
        return "error no emulator";
    std::string pending;
    std::string line;
    if (!SendLine(fd.get(), command) || !ReadLine(fd.get(), pending, line, timeoutMs))
        return "error no answer";
    return line;
}

long OpenFeed(const std::string& subscribeCommand, std::function<void(const std::string&)> onLine, int& feedFd)
{
    feedFd = -1;
    desktop::UniqueFd fd = Connect();
    std::string pending;
    std::string line;
    if (!fd.valid() || !SendLine(fd.get(), subscribeCommand) || !ReadLine(fd.get(), pending, line, 3000)
        || line.rfind("ok", 0) != 0)
        return -1;
    // The id follows "ok": "ok 42" gives 42, a bare "ok" gives 0.
    const long id = std::strtol(line.c_str() + 2, nullptr, 10);
    feedFd = fd.release();
    const int reader = feedFd;
    // pending is copied in so lines that arrived together with the answer are not lost.
    std::thread([reader, pending, onLine = std::move(onLine)]() mutable {
        std::string text;
        while (ReadLine(reader, pending, text, -1))
            onLine(text);
        ::close(reader);
    }).detach();
    return id;
}

void CloseFeed(int feedFd)
{
    if (feedFd >= 0)
        ::shutdown(feedFd, SHUT_RDWR); // the reader thread closes it
}

std::string ControlWord(const QString& text)
{
    // Only letters, digits and "-._~" pass unchanged, so "My Doc" becomes "My%20Doc" and '%'
    // becomes "%25".
    return QUrl::toPercentEncoding(text, QByteArray(), QByteArray(" ")).toStdString();
}

} // namespace gd::device
