/*
 * Runs ceemu as a child with its stdout on a pipe, and reads its startup lines for the port, the
 * screen path and both control socket paths. After that it talks to the child over the control
 * socket. StartOn is the one path to a running emulator: Start asks it for port 0, and Restart for
 * the port of the last run. The destructor stops the child and restores the two variables
 * UseAsDevice changed, as they were before its first call. Freeze, UnreadLinkBytes and Stop
 * inspect or signal the child through /proc and its pid.
 */
#include "EmulatorFixture.h"

#include "WaitUntil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

QString EmulatorProcess::CeemuPath()
{
    return QStringLiteral(GD_CEEMU_PATH);
}
QString EmulatorProcess::RapiLibraryPath()
{
    return QStringLiteral(GD_RAPI_PATH);
}
QString EmulatorProcess::DccManLibraryPath()
{
    return QStringLiteral(GD_DCCMAN_PATH);
}
QString EmulatorProcess::TestModulePath()
{
    return QStringLiteral(GD_TEST_MODULE);
}
QString EmulatorProcess::TestModuleV2Path()
{
    return QStringLiteral(GD_TEST_MODULE_V2);
}

ClosedLoopbackPort::ClosedLoopbackPort()
{
    // Bound, never listening: a connection to it is refused.
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Port 0 lets bind choose a port, and getsockname reads back the choice; m_port stays 0 when
    // socket, bind or getsockname fails.
    if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        m_port = ntohs(address.sin_port);
}

ClosedLoopbackPort::~ClosedLoopbackPort()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

EmulatorProcess::EmulatorProcess() = default;

EmulatorProcess::~EmulatorProcess()
{
    Stop();
    // Restores only after UseAsDevice ran; a variable that was absent before is removed rather
    // than set empty.
    if (m_envSet) {
        if (m_hadDevice)
            ::setenv("GLIMMERDRIFT_DEVICE", m_oldDevice.constData(), 1);
        else
            ::unsetenv("GLIMMERDRIFT_DEVICE");
        if (m_hadTimeout)
            ::setenv("GLIMMERDRIFT_DEVICE_TIMEOUT_MS", m_oldTimeout.constData(), 1);
        else
            ::unsetenv("GLIMMERDRIFT_DEVICE_TIMEOUT_MS");
    }
}

bool EmulatorProcess::Start(const QStringList& extraArguments, int timeoutMs)
{
    return StartOn(0, extraArguments, timeoutMs);
}

bool EmulatorProcess::Restart(const QStringList& extraArguments, int timeoutMs)
{
    // The port is copied first because StartOn clears m_port. The old child must also have exited,
    // since StartOn refuses while a pid is tracked.
    const std::uint16_t port = m_port;
    if (port == 0 || !WaitForExit(timeoutMs))
        return false;
    return StartOn(port, extraArguments, timeoutMs);
}

bool EmulatorProcess::StartOn(std::uint16_t port, const QStringList& extraArguments, int timeoutMs)
{
    // Refuses while a child is tracked, or when either temporary folder could not be made.
    if (m_pid > 0 || !m_root.isValid() || !m_state.isValid())
        return false;
    m_port = 0; // what an earlier run printed is no longer true
    m_control.clear();
    m_deviceControl.clear();
    m_screen.clear();
    int pipeFds[2];
    // O_CLOEXEC keeps the read end out of the child, and the dup2 action makes the write end the
    // child's stdout.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return false;
    // args owns the bytes that argv points at, so it must outlive posix_spawn.
    QList<QByteArray> args
        = { QFile::encodeName(CeemuPath()), "--listen", "127.0.0.1:" + QByteArray::number(port), "--root",
              QFile::encodeName(m_root.path()), "--registry", QFile::encodeName(RegistryPath()), "--exit-with-parent" };
    for (const QString& a : extraArguments)
        args << a.toLocal8Bit();
    std::vector<char*> argv;
    for (QByteArray& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    const int rc = ::posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (rc != 0) {
        ::close(pipeFds[0]);
        m_pid = -1;
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    QByteArray output;
    qsizetype parsed = 0; // output before this offset was parsed as complete lines
    // Reads until the port and both control paths are known or the time is up; the screen line is
    // not waited for.
    while (timer.elapsed() < timeoutMs && (m_port == 0 || m_control.isEmpty() || m_deviceControl.isEmpty())) {
        pollfd p { pipeFds[0], POLLIN, 0 };
        if (::poll(&p, 1, 100) <= 0)
            continue;
        char chunk[256];
        const ssize_t n = ::read(pipeFds[0], chunk, sizeof chunk);
        // End of file or an error: the child closed stdout, so no more lines can come.
        if (n <= 0)
            break;
        output.append(chunk, n);
        // A read can end inside a line (a long path); only finished lines are parsed.
        for (qsizetype end; (end = output.indexOf('\n', parsed)) >= 0; parsed = end + 1)
            ParseStartupLine(output.mid(parsed, end - parsed));
    }
    ::close(pipeFds[0]); // ceemu ignores SIGPIPE; later prints go nowhere
    m_output = QString::fromLocal8Bit(output);
    // Succeeds only when a port was printed and the control socket answers within 2 s with a line
    // starting with "ok"; otherwise the child is stopped.
    if (m_port == 0 || m_control.isEmpty() || Control("status", 2000).rfind("ok", 0) != 0) {
        Stop(1000);
        return false;
    }
    return true;
}

void EmulatorProcess::ParseStartupLine(const QByteArray& line)
{
    // Each prefix's length is the offset of its value: "ceemu: screen " has 14 characters, so
    // mid(14) is the path. The port is the number after the last colon.
    if (line.startsWith("ceemu: listening on "))
        m_port = static_cast<std::uint16_t>(line.mid(line.lastIndexOf(':') + 1).toUInt());
    else if (line.startsWith("ceemu: screen "))
        m_screen = QString::fromLocal8Bit(line.mid(14));
    else if (line.startsWith("ceemu: device control "))
        m_deviceControl = QString::fromLocal8Bit(line.mid(22));
    else if (line.startsWith("ceemu: control "))
        m_control = QString::fromLocal8Bit(line.mid(15));
}

::testing::AssertionResult EmulatorProcess::StartDevice(const QStringList& extraArguments, int callTimeoutMs)
{
    // Start runs with its default 10 s timeout here; callTimeoutMs only sets the device call
    // timeout.
    if (!Start(extraArguments))
        return ::testing::AssertionFailure() << "ceemu did not start: " << m_output.toStdString();
    UseAsDevice(callTimeoutMs);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult EmulatorProcess::PutFile(const QString& hostFile, const QString& devicePath) const
{
    const QString target = HostPath(devicePath);
    // The old file is removed first because QFile::copy does not overwrite an existing target.
    QFile::remove(target);
    if (!QFile::copy(hostFile, target))
        return ::testing::AssertionFailure()
            << "cannot copy " << hostFile.toStdString() << " to " << target.toStdString();
    return ::testing::AssertionSuccess();
}

std::size_t EmulatorProcess::UnreadLinkBytes() const
{
    // Lines "sl local remote state tx_queue:rx_queue ...", numbers in hexadecimal; the
    // emulator's end of a link has its port as the local port, and state 01 (established).
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return 0;
    std::size_t unread = 0;
    const QList<QByteArray> lines = table.readAll().split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].simplified().split(' ');
        if (fields.size() < 5 || fields[3] != "01")
            continue;
        bool ok = false;
        const uint port = fields[1].mid(fields[1].indexOf(':') + 1).toUInt(&ok, 16);
        if (!ok || port != m_port)
            continue;
        unread += static_cast<std::size_t>(fields[4].mid(fields[4].indexOf(':') + 1).toULongLong(&ok, 16));
    }
    return unread;
}

bool EmulatorProcess::Running()
{
    if (m_pid <= 0)
        return false;
    int status = 0;
    // A reaped child is forgotten by setting m_pid to -1, so later calls, Signal and Stop
    // included, treat it as not running.
    if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1;
        return false;
    }
    return true;
}

bool EmulatorProcess::WaitForExit(int timeoutMs)
{
    return WaitUntil([this] { return !Running(); }, std::chrono::milliseconds(timeoutMs));
}

bool EmulatorProcess::Signal(int signal)
{
    return m_pid > 0 && ::kill(m_pid, signal) == 0;
}

bool EmulatorProcess::Freeze()
{
    if (!Signal(SIGSTOP))
        return false;
    // Each thread's stat line has its state letter two characters after the last ")". The last one
    // is used because the command name inside the parentheses may hold ")". Every thread must show
    // T, and a stat file that cannot be opened is skipped.
    const QString tasks = QStringLiteral("/proc/%1/task").arg(m_pid);
    return WaitUntil([&] {
        for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile stat(tasks + '/' + task + "/stat");
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray text = stat.readAll();
            const qsizetype close = text.lastIndexOf(')');
            if (close < 0 || close + 2 >= text.size() || text[close + 2] != 'T')
                return false;
        }
        return true;
    });
}

bool EmulatorProcess::Stop(int timeoutMs)
{
    if (m_pid <= 0)
        return true;
    ::kill(m_pid, SIGCONT); // a test may have stopped it
    Control("quit", 1000);
    if (WaitForExit(timeoutMs))
        return true;
    ::kill(m_pid, SIGKILL);
    // Reaps the killed child so that m_pid is cleared; the result is still false, because quitting
    // did not end it.
    WaitForExit(5000);
    return false;
}

QString EmulatorProcess::HostPath(const QString& devicePath) const
{
    QString relative = devicePath;
    // Leading slashes are stripped so that no doubled separator follows the root.
    relative.replace('\\', '/');
    while (relative.startsWith('/'))
        relative.remove(0, 1);
    return m_root.path() + '/' + relative;
}

void EmulatorProcess::UseAsDevice(int callTimeoutMs)
{
    // The earlier values are saved only on the first call, so calling again, or after a Restart,
    // still restores what the test process had.
    if (!m_envSet) {
        m_hadDevice = std::getenv("GLIMMERDRIFT_DEVICE") != nullptr;
        m_oldDevice = m_hadDevice ? QByteArray(std::getenv("GLIMMERDRIFT_DEVICE")) : QByteArray();
        m_hadTimeout = std::getenv("GLIMMERDRIFT_DEVICE_TIMEOUT_MS") != nullptr;
        m_oldTimeout = m_hadTimeout ? QByteArray(std::getenv("GLIMMERDRIFT_DEVICE_TIMEOUT_MS")) : QByteArray();
        m_envSet = true;
    }
    ::setenv("GLIMMERDRIFT_DEVICE", Endpoint().toLatin1().constData(), 1);
    ::setenv("GLIMMERDRIFT_DEVICE_TIMEOUT_MS", QByteArray::number(callTimeoutMs).constData(), 1);
}

// Sets these four variables without saving them, so the destructor leaves them in place.
void EmulatorProcess::UseAsDeviceOs() const
{
    ::setenv("GLIMMERDRIFT_DEVICE_ROOT", QFile::encodeName(m_root.path()).constData(), 1);
    ::setenv("GLIMMERDRIFT_DEVICE_REGISTRY", QFile::encodeName(RegistryPath()).constData(), 1);
    ::setenv("GLIMMERDRIFT_DEVICE_SCREEN", QFile::encodeName(m_screen).constData(), 1);
    ::setenv("GLIMMERDRIFT_DEVICE_CONTROL", QFile::encodeName(m_deviceControl).constData(), 1);
}

std::string EmulatorProcess::Control(const std::string& command, int timeoutMs) const
{
    const QByteArray path = QFile::encodeName(m_control);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // sun_path needs room for a terminating zero, which the zeroed address supplies; a path that
    // would fill it is refused.
    if (path.isEmpty() || static_cast<std::size_t>(path.size()) >= sizeof address.sun_path)
        return "error no control socket";
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return "error no socket";
    // This answer is returned when connect, send or the wait fails, or when the socket closes
    // before a newline arrives.
    std::string answer = "error no answer";
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string line = command + '\n';
        if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size())) {
            std::string received;
            QElapsedTimer timer;
            timer.start();
            while (timer.elapsed() < timeoutMs) {
                pollfd p { fd, POLLIN, 0 };
                if (::poll(&p, 1, 50) <= 0)
                    continue;
                char chunk[512];
                const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
                if (n <= 0)
                    break;
                received.append(chunk, static_cast<std::size_t>(n));
                // Only the first line is the answer; any bytes after its newline are dropped.
                if (const auto end = received.find('\n'); end != std::string::npos) {
                    answer = received.substr(0, end);
                    break;
                }
            }
        }
    }
    ::close(fd);
    return answer;
}

std::uint64_t EmulatorProcess::ScreenTicks() const
{
    const std::string status = Control("status");
    const std::size_t at = status.find(" ticks=");
    // Parses the number after " ticks=" (7 characters); stoull stops at the first non-digit, so
    // "ok ticks=42 x" gives 42.
    return at == std::string::npos ? 0 : std::stoull(status.substr(at + 7));
}

bool EmulatorProcess::WaitForScreenTicks(std::uint64_t count) const
{
    // The baseline is read once, and the wait is for count ticks beyond it: from 100 with count 2,
    // it waits until 102.
    const std::uint64_t now = ScreenTicks();
    return WaitUntil([&] { return ScreenTicks() >= now + count; });
}
