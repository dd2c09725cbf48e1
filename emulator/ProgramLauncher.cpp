#include "ProgramLauncher.h"

#include <QString>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace gd::emu {

namespace {

constexpr std::u16string_view kInstaller = u"\\windows\\wceload.exe";

// The folder of the running emulator, where its built-in programs live.
std::string EmulatorFolder()
{
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return {};
    const std::string self(path, static_cast<std::size_t>(n));
    return self.substr(0, self.rfind('/'));
}

// What runs for a device program: the file, opened once and checked through that descriptor
// (it is also what gets executed, so nothing swapped in at its name afterwards runs), its host
// path (the program's first argument, for show) and the name the process list shows.
struct HostProgram {
    desktop::UniqueFd file;
    std::string hostPath;
    QString name;
    bool script = false; // starts with "#!": its interpreter reads it through /dev/fd
};

DWORD OpenHostProgram(const device::DeviceFileSystem& files, const std::u16string& program, HostProgram& out)
{
    device::DeviceFileSystem::Resolved resolved;
    const DWORD error = files.Resolve(program, resolved);
    const bool present = error == 0 && resolved.exists && !resolved.leaf.empty();
    // The installer is built into the device: a device file of that name does not replace it.
    if (!present && QString::fromStdU16String(program).toLower().toStdU16String() == kInstaller) {
        out.hostPath = EmulatorFolder() + "/ceemu-wceload";
        out.name = QStringLiteral("wceload.exe");
        out.file.reset(::open(out.hostPath.c_str(), O_RDONLY | O_CLOEXEC));
        return out.file.valid() ? 0 : ERROR_FILE_NOT_FOUND;
    }
    if (error != 0)
        return error == ERROR_PATH_NOT_FOUND ? ERROR_FILE_NOT_FOUND : error;
    if (!present)
        return ERROR_FILE_NOT_FOUND;
    // No link is followed, and nothing but a regular file is taken (a FIFO would not even
    // block the open: O_NONBLOCK).
    out.file.reset(::openat(resolved.dir.get(), resolved.leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st { };
    if (!out.file.valid())
        return errno == ELOOP ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
    if (::fstat(out.file.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return ERROR_FILE_NOT_FOUND;
    if (!(st.st_mode & S_IXUSR))
        return ERROR_BAD_EXE_FORMAT;
    char magic[2] = {};
    out.script = ::pread(out.file.get(), magic, sizeof magic, 0) == 2 && magic[0] == '#' && magic[1] == '!';
    char folder[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(resolved.dir.get());
    const ssize_t n = ::readlink(link.c_str(), folder, sizeof folder - 1);
    out.hostPath = (n > 0 ? std::string(folder, static_cast<std::size_t>(n)) : std::string()) + '/' + resolved.leaf;
    out.name = QString::fromStdString(resolved.leaf);
    return 0;
}

// Runs the opened program as a child leading a process group of its own (so ending it ends
// what it started). 0 and the child's id, or the errno of the failed start.
int StartFromDescriptor(const HostProgram& program, char** argv, pid_t& child)
{
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return errno;
    const int file = program.file.get();
    const bool script = program.script;
    child = ::fork();
    if (child == 0) {
        // Only async-signal-safe calls from here on. A script's interpreter opens the script
        // by its descriptor's /dev/fd name, so that descriptor must survive the exec.
        ::setpgid(0, 0);
        if (script)
            ::fcntl(file, F_SETFD, 0);
        ::fexecve(file, argv, environ);
        const int error = errno;
        (void)!::write(report[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(report[1]);
    if (child < 0) {
        const int error = errno;
        ::close(report[0]);
        return error;
    }
    // The report pipe closes on a successful exec; a failed one sends its errno first.
    int error = 0;
    ssize_t n;
    while ((n = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) { }
    ::close(report[0]);
    if (n == static_cast<ssize_t>(sizeof error)) {
        ::waitpid(child, nullptr, 0);
        return error != 0 ? error : ENOEXEC;
    }
    return 0;
}

} // namespace

DWORD LaunchDeviceProgram(DeviceState& state, const device::DeviceFileSystem& files, const std::u16string& program,
    const std::u16string& commandLine, std::uint32_t& pid)
{
    pid = 0;
    state.ReapProcesses();
    HostProgram host;
    if (const DWORD error = OpenHostProgram(files, program, host); error != 0)
        return error;
    std::string argv0 = host.hostPath;
    std::string arg1 = QString::fromStdU16String(commandLine).toStdString();
    char* argv[3] = { argv0.data(), arg1.empty() ? nullptr : arg1.data(), nullptr };
    pid_t child = 0;
    if (StartFromDescriptor(host, argv, child) != 0)
        return ERROR_BAD_EXE_FORMAT;
    pid = state.AddProcess(host.name, child);
    return 0;
}

} // namespace gd::emu
