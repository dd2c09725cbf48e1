/*
 * Runs the emulator's text command channel over Unix sockets and standard input. Listen binds a
 * socket and starts one accept thread for it; that thread starts a worker for each connection from
 * the same user, and ReadStandardInput serves standard input on a detached thread. Each worker
 * cuts its bytes into lines and hands them to Execute, which acts on the device state, screen and
 * RAPI server and returns one answer line. A connection that subscribes becomes a feed, and
 * Broadcast and window posts reach feeds through SendToFeed without blocking. m_mutex guards
 * connections, feeds and windows, and Stop runs once, joins the accept threads and removes the
 * socket files.
 */
#include "ControlChannel.h"

#include "ProgramLauncher.h"
#include "RapiWire.h"

#include <QStringList>
#include <QUrl>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

namespace gd::emu {

namespace {

// The longest line kept. Standard input drops bytes past it, and a socket connection that holds
// more than this without a line break is closed.
constexpr std::size_t kMaxLine = 4096;

// Percent-decodes one command word, so "My%20App" becomes "My App". Commands split on whitespace,
// so this is how names carry spaces.
QString Word(const std::string& s)
{
    return QUrl::fromPercentEncoding(QByteArray::fromStdString(s));
}

// Accepts a peer only when its SO_PEERCRED credentials report this process's uid; a failing
// getsockopt counts as a different user.
bool PeerIsUs(int fd)
{
    ucred cred {};
    socklen_t length = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0 && cred.uid == ::getuid();
}

// Writes the whole line and a line break, blocking and looping over partial writes. MSG_NOSIGNAL
// keeps a closed socket peer from raising SIGPIPE. Returns false on the first error or zero-length
// write.
bool WriteLine(int fd, const std::string& line, bool socket)
{
    const std::string text = line + '\n';
    std::size_t sent = 0;
    while (sent < text.size()) {
        const ssize_t n = socket ? ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL)
                                 : ::write(fd, text.data() + sent, text.size() - sent);
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

ControlChannel::ControlChannel(DeviceState& state, const device::DeviceFileSystem& files, RapiServer& server,
    EmulatorScreen& screen, std::function<void()> quit)
    : m_state(state)
    , m_files(files)
    , m_server(server)
    , m_screen(screen)
    , m_quit(std::move(quit))
{
}

ControlChannel::~ControlChannel()
{
    // The threads capture this, so they are joined here, before the members they use are
    // destroyed.
    Stop();
}

bool ControlChannel::Listen(const QString& socketPath, QString& message)
{
    const QByteArray path = socketPath.toLocal8Bit();
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The address is zero-filled, so a path shorter than sun_path keeps its terminating NUL.
    if (static_cast<std::size_t>(path.size()) >= sizeof address.sun_path) {
        message = QStringLiteral("control socket path too long: %1").arg(socketPath);
        return false;
    }
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    desktop::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid() || ::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(fd.get(), 8) != 0) {
        message = QStringLiteral("cannot listen on the control socket %1: %2")
                      .arg(socketPath, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    ::chmod(path.constData(), 0600);
    m_socketPaths.push_back(path.toStdString());
    // The number is read before the UniqueFd moves into m_listeners, which keeps it open until
    // Stop clears the list after joining this accept thread.
    const int listenFd = fd.get();
    m_listeners.push_back(std::move(fd));
    m_threads.emplace_back([this, listenFd] { AcceptLoop(listenFd); });
    return true;
}

void ControlChannel::ReadStandardInput()
{
    // Standard input cannot be woken; the thread ends with the process.
    std::thread([this] {
        std::string line;
        char c = 0;
        // m_stopping is checked only between bytes, so a blocked read keeps this thread alive.
        // Bytes past kMaxLine are dropped, but the cut line still runs. Execute gets no feed
        // descriptor here, so subscribe fails on standard input.
        while (!m_stopping && ::read(STDIN_FILENO, &c, 1) == 1) {
            if (c != '\n') {
                if (line.size() < kMaxLine)
                    line += c;
                continue;
            }
            const std::string answer = Execute(line);
            line.clear();
            WriteLine(STDOUT_FILENO, answer, false);
        }
    }).detach();
}

void ControlChannel::Stop()
{
    // exchange lets only the first call do the work, so the destructor does nothing after an
    // explicit Stop.
    if (m_stopping.exchange(true))
        return;
    {
        std::lock_guard lock(m_mutex);
        // Shutdown makes the workers' recv return 0 so they leave their loops; each worker closes
        // its own descriptor.
        for (int fd : m_connections)
            ::shutdown(fd, SHUT_RDWR);
    }
    // Wakes the accept loops' polls at once.
    for (const desktop::UniqueFd& listener : m_listeners)
        ::shutdown(listener.get(), SHUT_RDWR);
    // Each accept loop joins its own workers before it returns, so after these joins no connection
    // thread is left.
    for (std::thread& t : m_threads)
        if (t.joinable())
            t.join();
    m_threads.clear();
    m_listeners.clear();
    // Removes the socket files so that a later Listen on the same path can bind again.
    for (const std::string& path : m_socketPaths)
        ::unlink(path.c_str());
}

void ControlChannel::AcceptLoop(int listenFd)
{
    std::list<std::thread> workers;
    while (!m_stopping) {
        pollfd p { listenFd, POLLIN, 0 };
        // The 200 ms timeout bounds how long a loop takes to notice m_stopping. Errors and
        // timeouts just poll again.
        if (::poll(&p, 1, 200) <= 0)
            continue;
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // A connection from another user is closed before any byte is read from it.
        if (!PeerIsUs(fd)) {
            ::close(fd);
            continue;
        }
        {
            std::lock_guard lock(m_mutex);
            // The connection is registered before its worker starts, so a Stop running at this
            // point shuts it down too.
            m_connections.push_back(fd);
        }
        workers.emplace_back([this, fd] { ServeConnection(fd); });
    }
    {
        // Repeats the shutdown for connections added after Stop's own pass, so every worker joined
        // below can leave recv.
        std::lock_guard lock(m_mutex);
        for (int fd : m_connections)
            ::shutdown(fd, SHUT_RDWR);
    }
    for (std::thread& t : workers)
        t.join();
}

void ControlChannel::ServeConnection(int fd)
{
    std::string buffer;
    bool feed = false;
    char chunk[512];
    while (!m_stopping) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            break;
        // Once the connection is a feed, incoming bytes are read and discarded; recv then only
        // serves to notice that the peer has closed.
        if (feed)
            continue; // a feed only listens
        buffer.append(chunk, static_cast<std::size_t>(n));
        std::size_t end;
        // Several lines in one chunk run in order. Once subscribe succeeds, the rest of the buffer
        // is left unparsed.
        while (!feed && (end = buffer.find('\n')) != std::string::npos) {
            std::string line = buffer.substr(0, end);
            buffer.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            const std::string answer = Execute(line, fd);
            // For example, "subscribe" answered with "ok 0" makes this connection a feed, while
            // "subscribe x" fails the argument count, gets an error and does not.
            feed = answer.rfind("ok", 0) == 0 && line.rfind("subscribe", 0) == 0;
            // Only this thread writes to a connection until it is a feed; then lines to it
            // go through the feed, in one piece each.
            if (std::shared_ptr<Feed> own = feed ? FeedOf(fd) : nullptr)
                SendToFeed(own, answer);
            else
                WriteLine(fd, answer, true);
        }
        // A partial line longer than kMaxLine ends the connection, for example 5000 bytes without
        // a line break.
        if (buffer.size() > kMaxLine)
            break;
    }
    std::lock_guard lock(m_mutex);
    // This connection's feed and the windows it owns are removed before the descriptor is closed
    // and its number can be reused.
    m_feeds.remove_if([fd](const std::shared_ptr<Feed>& f) { return f->connectionFd == fd; });
    m_windows.remove_if([fd](const Window& w) { return w.ownerFd == fd; });
    m_connections.remove(fd);
    ::close(fd);
}

void ControlChannel::Broadcast(const std::string& line)
{
    // The feeds are copied under the lock and sent to outside it. Each shared_ptr keeps its Feed
    // and the duplicate descriptor alive even if the connection ends in the meantime.
    std::vector<std::shared_ptr<Feed>> feeds;
    {
        std::lock_guard lock(m_mutex);
        feeds.assign(m_feeds.begin(), m_feeds.end());
    }
    for (const std::shared_ptr<Feed>& feed : feeds)
        SendToFeed(feed, line);
}

std::shared_ptr<ControlChannel::Feed> ControlChannel::FeedOf(int connectionFd)
{
    std::lock_guard lock(m_mutex);
    for (const std::shared_ptr<Feed>& feed : m_feeds)
        if (feed->connectionFd == connectionFd)
            return feed;
    return nullptr;
}

void ControlChannel::SendToFeed(const std::shared_ptr<Feed>& feed, const std::string& line)
{
    // The line goes out in one non-blocking send, retried only on EINTR. Anything short of the
    // whole line, including EAGAIN from a full buffer, drops the feed.
    const std::string text = line + '\n';
    ssize_t sent = 0;
    {
        std::lock_guard sending(feed->sending);
        do
            sent = ::send(feed->fd.get(), text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        while (sent < 0 && errno == EINTR);
        if (sent == static_cast<ssize_t>(text.size()))
            return;
        // Some of a line, or none: the feed cannot be trusted with the next one either.
        ::shutdown(feed->fd.get(), SHUT_RDWR);
    }
    // Both descriptors refer to the same socket, so the shutdown also ends the worker's recv. The
    // feed and the windows it owned are removed here as well.
    std::fprintf(stderr, "ceemu: control feed dropped: it does not read its lines\n");
    std::lock_guard lock(m_mutex);
    m_feeds.remove(feed);
    m_windows.remove_if([&feed](const Window& w) { return w.ownerFd == feed->connectionFd; });
}

namespace {

// The commands as a person asks for them: `help` on the channel and ceemu --help.
struct CommandHelp {
    const char* form;
    const char* what;
};
// This order is the order in which help and CommandSummary list the commands.
constexpr CommandHelp kCommandHelp[] = {
    { "cable pull|plug", "cut every desktop link and refuse new ones / allow them again" },
    { "rotate", "swap the screen's width and height" },
    { "freeze on|off", "keep / stop keeping the current frame" },
    { "step MS", "while frozen: move the frozen picture's time on by MS ms and draw it" },
    { "dump PATH", "write the current frame to PATH (format from the extension)" },
    { "event NAME", "raise the system event NAME (NET_DISCONNECTED, SYNC_END, ...)" },
    { "fail EXPORT ERROR", "the next remote call of EXPORT fails with Win32 error ERROR" },
    { "hold OPERATION [PASS]", "hold the next request of a wire operation (after PASS more) until release" },
    { "release", "serve the held request" },
    { "status", "type, OS version, processor, screen, cable, frozen, clock ticks, held request" },
    { "ps", "the device's processes as PID:NAME" },
    { "window find CLASS|- TITLE|-", "the id of a device window" },
    { "window post ID MESSAGE", "send MESSAGE (a number) to the window's owner" },
    { "subscribe [CLASS TITLE]", "make this connection an event feed (with a window)" },
    { "start PROGRAM [ARGS]", "start the device program PROGRAM (a device path): \"ok PID\"" },
    { "help", "list the commands" },
    { "quit", "say goodbye on every link and end the emulator" },
};

} // namespace

std::string ControlChannel::CommandSummary()
{
    std::string text;
    for (const CommandHelp& command : kCommandHelp) {
        std::string form = command.form;
        // Pads each form to 30 columns, or two spaces past its end when the form is longer, so the
        // descriptions line up. For example, "rotate" (6 characters) is padded to 30.
        form.resize(std::max<std::size_t>(form.size() + 2, 30), ' ');
        text += "  " + form + command.what + '\n';
    }
    return text;
}

std::string ControlChannel::Execute(const std::string& line, int feedFd)
{
    // Splitting on whitespace ignores extra spaces between words.
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    if (words.empty())
        return "error empty command";
    const std::string& command = words[0];
    // arity(n) holds when exactly n words follow the command. A wrong count falls through to the
    // unknown-command answer.
    const auto arity = [&](std::size_t n) { return words.size() == n + 1; };

    if (command == "cable" && arity(1) && (words[1] == "pull" || words[1] == "plug")) {
        // A phone learns of the cable through its system events: the network link ends when
        // the cable is pulled, and a synchronisation has run once it is plugged in.
        if (words[1] == "pull") {
            m_server.PullCable();
            Broadcast("event NET_DISCONNECTED");
        } else {
            m_server.PlugCable();
            Broadcast("event SYNC_END");
        }
        return "ok";
    }
    if (command == "rotate" && arity(0)) {
        m_screen.Rotate();
        return "ok";
    }
    if (command == "freeze" && arity(1) && (words[1] == "on" || words[1] == "off")) {
        m_screen.SetFrozen(words[1] == "on");
        return "ok";
    }
    if (command == "step" && arity(1)) {
        char* end = nullptr;
        const long ms = std::strtol(words[1].c_str(), &end, 10);
        // strtol must use up the whole word, so "10ms" is refused, and values below 1 or above
        // 3600000 are out of range.
        if (!end || *end || ms < 1 || ms > 3600000)
            return "error bad step";
        return m_screen.Step(ms) ? "ok" : "error not frozen";
    }
    if (command == "dump" && words.size() >= 2) {
        // The path is the raw line after "dump" and one separator character, so spaces inside the
        // path are kept, unlike in the split words.
        const std::string path = line.substr(line.find("dump") + 5);
        return m_screen.Dump(QString::fromStdString(path)) ? "ok" : "error cannot write " + path;
    }
    if (command == "event" && arity(1)) {
        // Event names may hold only letters, digits and underscores.
        for (char c : words[1])
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
                return "error bad event name";
        Broadcast("event " + words[1]);
        return "ok";
    }
    if (command == "fail" && arity(2)) {
        char* end = nullptr;
        const unsigned long error = std::strtoul(words[2].c_str(), &end, 10);
        // The error must be a whole decimal number from 1 to 65535.
        if (!end || *end || error == 0 || error > 0xFFFF)
            return "error bad error number";
        m_state.InjectFailure(words[1], static_cast<DWORD>(error));
        return "ok";
    }
    if (command == "hold" && (arity(1) || arity(2))) {
        activesync::Op op {};
        // The operation name must be known to the wire protocol. The name echoed in the error is
        // cut to 40 characters.
        if (!activesync::OperationNamed(words[1], op))
            return "error unknown operation: " + words[1].substr(0, 40);
        char* end = nullptr;
        // PASS defaults to 0, which holds the very next request. With PASS 2, the third request is
        // held.
        const unsigned long pass = arity(2) ? std::strtoul(words[2].c_str(), &end, 10) : 0;
        if (arity(2) && (!end || *end || pass > 1000000))
            return "error bad count";
        return m_state.HoldRequest(words[1], static_cast<unsigned>(pass)) ? "ok" : "error a request is held";
    }
    if (command == "release" && arity(0))
        return m_state.ReleaseHold() ? "ok" : "error nothing is held";
    if (command == "status" && arity(0)) {
        const EmulatorOptions& o = m_state.Options();
        int w = 0, h = 0;
        m_screen.Size(w, h);
        std::ostringstream s;
        s << "ok type=" << m_state.DeviceType().toStdString() << " os=" << o.osMajor << '.' << o.osMinor << '.'
          << o.osBuild << " cpu=" << o.cpuArchitecture << ':' << o.cpuLevel << " screen=" << w << 'x' << h
          << " cable=" << (m_state.plugged ? "plugged" : "pulled") << " frozen=" << (m_screen.Frozen() ? "yes" : "no")
          << " ticks=" << m_screen.Ticks();
        const std::string held = m_state.HeldOperation();
        // held shows "-" when no request is held.
        s << " held=" << (held.empty() ? "-" : held);
        return s.str();
    }
    if (command == "ps" && arity(0)) {
        m_state.ReapProcesses();
        std::string s = "ok";
        for (const DeviceProcess& p : m_state.Processes())
            s += ' ' + std::to_string(p.pid) + ':' + p.name.toStdString();
        return s;
    }
    if (command == "start" && (arity(1) || arity(2))) {
        // The program and its arguments are one percent-decoded word each. A nonzero Win32 error
        // from the launcher becomes the error answer.
        const QString program = Word(words[1]);
        const QString arguments = arity(2) ? Word(words[2]) : QString();
        std::uint32_t pid = 0;
        if (const DWORD error
            = LaunchDeviceProgram(m_state, m_files, program.toStdU16String(), arguments.toStdU16String(), pid);
            error != 0)
            return "error " + std::to_string(error) + " cannot start " + program.toStdString();
        return "ok " + std::to_string(pid);
    }
    if (command == "window" && words.size() == 4 && words[1] == "find") {
        const QString cls = words[2] == "-" ? QString() : Word(words[2]);
        const QString title = words[3] == "-" ? QString() : Word(words[3]);
        // The link's log window exists while the cable is in.
        if (m_state.plugged && (cls.isEmpty() || cls == "ReplLog") && (title.isEmpty() || title == "ReplLog")
            && !(cls.isEmpty() && title.isEmpty()))
            return "ok 80";
        // Otherwise the first subscribed window that matches every given criterion wins. With both
        // given as "-", the first registered window matches.
        std::lock_guard lock(m_mutex);
        for (const Window& w : m_windows)
            if ((cls.isEmpty() || w.className == cls) && (title.isEmpty() || w.title == title))
                return "ok " + std::to_string(w.id);
        return "error none";
    }
    if (command == "window" && words.size() == 4 && words[1] == "post") {
        const unsigned long id = std::strtoul(words[2].c_str(), nullptr, 10);
        const unsigned long message = std::strtoul(words[3].c_str(), nullptr, 10);
        int ownerFd = -1;
        {
            std::lock_guard lock(m_mutex);
            const auto w = std::find_if(
                m_windows.begin(), m_windows.end(), [id](const Window& candidate) { return candidate.id == id; });
            if (w == m_windows.end())
                return "error none";
            ownerFd = w->ownerFd;
        }
        // The message goes only to an owner with a feed. When the owner has none, nothing is sent
        // and the answer is still "ok".
        if (const std::shared_ptr<Feed> owner = FeedOf(ownerFd))
            SendToFeed(owner, "message " + std::to_string(id) + ' ' + std::to_string(message));
        return "ok";
    }
    if (command == "subscribe" && (arity(0) || arity(2))) {
        // Standard input calls Execute without a descriptor, so only a socket connection can
        // subscribe.
        if (feedFd < 0)
            return "error subscribe needs a socket";
        auto feed = std::make_shared<Feed>();
        feed->connectionFd = feedFd;
        // F_DUPFD_CLOEXEC duplicates the connection's descriptor and marks the copy close-on-exec.
        feed->fd.reset(::fcntl(feedFd, F_DUPFD_CLOEXEC, 0));
        if (!feed->fd.valid())
            return "error cannot subscribe";
        std::lock_guard lock(m_mutex);
        std::uint32_t id = 0;
        if (arity(2)) {
            // Window ids count up from m_nextWindow. A feed without a window answers with id 0.
            id = m_nextWindow++;
            m_windows.push_back({ id, Word(words[1]), Word(words[2]), feedFd });
        }
        m_feeds.push_back(std::move(feed));
        return "ok " + std::to_string(id);
    }
    if (command == "help" && arity(0)) {
        std::string answer = "ok";
        for (const CommandHelp& c : kCommandHelp)
            answer += std::string(&c == kCommandHelp ? " " : ", ") + c.form;
        return answer;
    }
    if (command == "quit" && arity(0)) {
        // m_quit runs on the calling thread before the answer is written.
        m_quit();
        return "ok";
    }
    // At most 80 characters of the raw line are echoed.
    return "error unknown command: " + line.substr(0, 80);
}

} // namespace gd::emu
