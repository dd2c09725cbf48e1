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

DWORD LaunchDeviceProgram(DeviceState& state, const device::DeviceFileSystem& files, const std::u16string& program,
    const std::u16string& commandLine, std::uint32_t& pid)
{
    pid = 0;
    state.ReapProcesses();
    device::DeviceFileSystem::Resolved resolved;
    if (const DWORD error = files.Resolve(program, resolved); error != 0)
        return error == ERROR_PATH_NOT_FOUND ? ERROR_FILE_NOT_FOUND : error;
    if (!resolved.exists || resolved.leaf.empty())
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
    const std::string hostPath = std::string(folder, static_cast<std::size_t>(n)) + '/' + resolved.leaf;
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
    pid = state.AddProcess(QString::fromStdString(resolved.leaf), child);
    return 0;
}

} // namespace gd::emu
