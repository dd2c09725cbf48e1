#include "ProgramLauncher.h"

#include <QFileInfo>
#include <QString>

#include <climits>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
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

// The host file that runs for a device program, and the name the process list shows.
DWORD HostProgram(
    const device::DeviceFileSystem& files, const std::u16string& program, std::string& hostPath, QString& name)
{
    device::DeviceFileSystem::Resolved resolved;
    const DWORD error = files.Resolve(program, resolved);
    const bool present = error == 0 && resolved.exists && !resolved.leaf.empty();
    // The installer is built into the device: a device file of that name does not replace it.
    if (!present && QString::fromStdU16String(program).toLower().toStdU16String() == kInstaller) {
        hostPath = EmulatorFolder() + "/ceemu-wceload";
        name = QStringLiteral("wceload.exe");
        return ::access(hostPath.c_str(), X_OK) == 0 ? 0 : ERROR_FILE_NOT_FOUND;
    }
    if (error != 0)
        return error == ERROR_PATH_NOT_FOUND ? ERROR_FILE_NOT_FOUND : error;
    if (!present)
        return ERROR_FILE_NOT_FOUND;
    struct stat st { };
    if (::fstatat(resolved.dir.get(), resolved.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
        return ERROR_FILE_NOT_FOUND;
    if (!(st.st_mode & S_IXUSR))
        return ERROR_BAD_EXE_FORMAT;
    char folder[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(resolved.dir.get());
    const ssize_t n = ::readlink(link.c_str(), folder, sizeof folder - 1);
    if (n <= 0)
        return ERROR_GEN_FAILURE;
    hostPath = std::string(folder, static_cast<std::size_t>(n)) + '/' + resolved.leaf;
    name = QString::fromStdString(resolved.leaf);
    return 0;
}

} // namespace

DWORD LaunchDeviceProgram(DeviceState& state, const device::DeviceFileSystem& files, const std::u16string& program,
    const std::u16string& commandLine, std::uint32_t& pid)
{
    pid = 0;
    state.ReapProcesses();
    std::string hostPath;
    QString name;
    if (const DWORD error = HostProgram(files, program, hostPath, name); error != 0)
        return error;
    const std::string argument = QString::fromStdU16String(commandLine).toStdString();
    std::string argv0 = hostPath;
    char* argv[3] = { argv0.data(), nullptr, nullptr };
    std::string arg1 = argument;
    if (!arg1.empty())
        argv[1] = arg1.data();
    pid_t child = 0;
    // Each program leads a process group of its own, so ending it ends what it started.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    const int rc = ::posix_spawn(&child, hostPath.c_str(), nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0)
        return ERROR_BAD_EXE_FORMAT;
    pid = state.AddProcess(name, child);
    return 0;
}

} // namespace gd::emu
