/*
 * Runs the programs that the start-up folder's shortcuts name. ShortcutNames lists the folder's
 * regular ".lnk" files in case-insensitive name order. ReadShortcut reads at most
 * kMaxShortcutBytes of each one, and ParseShortcut splits that text into a target and arguments
 * for LaunchDeviceProgram. A failure adds a line to the returned list, and the next shortcut is
 * still tried.
 */
#include "StartupPrograms.h"

#include "DeviceShortcut.h"
#include "ProgramLauncher.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace gd::emu {

namespace {

constexpr std::u16string_view kStartupFolder = u"\\Windows\\StartUp";
// A shortcut is one short line; anything longer is not read further.
constexpr std::size_t kMaxShortcutBytes = 4096;

// The names of the regular files in the start-up folder ending in ".lnk", sorted.
QStringList ShortcutNames(const device::DeviceFileSystem& files)
{
    device::DeviceFileSystem::Resolved resolved;
    // A folder that does not resolve or does not exist gives no names. Nothing runs, and no
    // failure is reported.
    if (files.Resolve(kStartupFolder, resolved) != 0 || !resolved.exists)
        return {};
    // O_NOFOLLOW keeps a symbolic link standing in for the folder from being opened.
    const int fd = ::openat(resolved.dir.get(), resolved.leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {};
    DIR* folder = ::fdopendir(fd); // owns fd from here
    if (!folder) {
        ::close(fd);
        return {};
    }
    QStringList names;
    while (const dirent* entry = ::readdir(folder)) {
        struct stat st { };
        const QString name = QString::fromUtf8(entry->d_name);
        // The lstat-style check through the folder's descriptor passes over ".lnk" entries that
        // are links, folders or other non-regular files.
        if (name.endsWith(QLatin1String(".lnk"), Qt::CaseInsensitive)
            && ::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            names.push_back(name);
    }
    ::closedir(folder);
    // With case ignored, "a.lnk" runs before "B.lnk", although byte order would put "B.lnk" first.
    std::sort(names.begin(), names.end(),
        [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
}

bool ReadShortcut(const device::DeviceFileSystem& files, const std::u16string& path, QByteArray& text)
{
    desktop::UniqueFd fd;
    if (files.OpenFile(path, GENERIC_READ, OPEN_EXISTING, 0, fd) != 0)
        return false;
    // A single read is made. A longer file is cut at kMaxShortcutBytes, and a short read keeps
    // only what it returned.
    text.resize(kMaxShortcutBytes);
    const ssize_t n = ::read(fd.get(), text.data(), kMaxShortcutBytes);
    if (n < 0)
        return false;
    // The buffer is shrunk to the bytes actually read. An empty file gives empty text, which is
    // still handed to ParseShortcut.
    text.truncate(n);
    return true;
}

} // namespace

QStringList RunStartupPrograms(DeviceState& state, const device::DeviceFileSystem& files)
{
    QStringList failures;
    for (const QString& name : ShortcutNames(files)) {
        const QString path = QString::fromStdU16String(std::u16string(kStartupFolder)) + '\\' + name;
        QByteArray text;
        QString target;
        QString arguments;
        if (!ReadShortcut(files, path.toStdU16String(), text) || !ParseShortcut(text, target, arguments)) {
            // Unreadable and unparsable shortcuts share this message. The loop then goes on to the
            // next name.
            failures.push_back(QStringLiteral("%1 is no shortcut").arg(path));
            continue;
        }
        std::uint32_t pid = 0;
        if (const DWORD error
            = LaunchDeviceProgram(state, files, target.toStdU16String(), arguments.toStdU16String(), pid);
            error != 0)
            failures.push_back(QStringLiteral("%1: cannot start %2 (error %3)").arg(path, target).arg(error));
    }
    return failures;
}

} // namespace gd::emu
