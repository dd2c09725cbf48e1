/*
 * Maps device paths such as "\Windows\a.txt" onto files below one host folder, opened once as
 * m_root. Resolve walks the path a component at a time with *at calls on directory descriptors,
 * matching names case-insensitively and refusing symbolic links and '/'. It returns the last
 * folder's descriptor and the leaf name, and every other method works only through that result.
 * Hidden, system and archive flags live in an extended attribute and read-only in the owner's
 * write bit; FromErrno turns host errno values into device error codes.
 */
#include "DeviceFileSystem.h"

#include <QString>
#include <QStringList>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <vector>

namespace gd::device {

namespace {

constexpr const char* kAttributeName = "user.gd.attributes";
constexpr DWORD kStoredAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

DWORD FromErrno(int error)
{
    switch (error) {
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    // ELOOP is what O_NOFOLLOW gives on a link, so links read as access denied.
    case ELOOP:
    case EISDIR:
    case EROFS:
        return ERROR_ACCESS_DENIED;
    case EEXIST:
        return ERROR_FILE_EXISTS;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case ENOSPC:
        return ERROR_WRITE_FAULT;
    default:
        return ERROR_GEN_FAILURE;
    }
}

DWORD CheckComponent(const QString& name)
{
    if (name.isEmpty())
        return ERROR_INVALID_NAME;
    // Components that would step out of the current folder, or carry a host separator, are
    // refused.
    if (name == "." || name == ".." || name.contains('/'))
        return ERROR_ACCESS_DENIED;
    if (name.size() > 255)
        return ERROR_FILENAME_EXCED_RANGE;
    for (const QChar c : name) {
        // Control characters and reserved punctuation make a name invalid; ':' alone is reported
        // as access denied.
        if (c.unicode() < 32 || QStringLiteral("<>:\"|?*").contains(c))
            return c == ':' ? ERROR_ACCESS_DENIED : ERROR_INVALID_NAME;
    }
    return 0;
}

// Finds name in the folder: exactly, else without regard to case. Empty when absent.
std::string FindEntry(int dirFd, const QString& name)
{
    const QByteArray exact = name.toUtf8();
    struct stat st { };
    if (::fstatat(dirFd, exact.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return exact.toStdString();
    // fdopendir takes over its descriptor and closedir closes it, so a fresh descriptor of the
    // same folder is used and dirFd stays open.
    const int copy = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0)
        return {};
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return {};
    }
    std::string found;
    while (dirent* entry = ::readdir(dir)) {
        // The on-disk spelling of the first case-insensitive match in readdir order is returned.
        if (QString::compare(QString::fromUtf8(entry->d_name), name, Qt::CaseInsensitive) == 0) {
            found = entry->d_name;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

} // namespace

DeviceFileSystem::DeviceFileSystem(const std::string& hostRoot)
    : m_root(::open(hostRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
}

DWORD DeviceFileSystem::Resolve(std::u16string_view devicePath, Resolved& out) const
{
    if (!m_root.valid())
        return ERROR_PATH_NOT_FOUND;
    if (devicePath.empty())
        return ERROR_PATH_NOT_FOUND;
    if (devicePath.size() > kMaxDevicePath)
        return ERROR_FILENAME_EXCED_RANGE;
    QString path = QString::fromStdU16String(std::u16string(devicePath));
    if (path.contains('/'))
        return ERROR_ACCESS_DENIED;
    // Leading and trailing backslashes are stripped: "\Windows\Fonts\" gives parts Windows and
    // Fonts with folderOnly set. A doubled backslash leaves an empty part, which CheckComponent
    // rejects.
    if (path.startsWith('\\'))
        path.remove(0, 1);
    const bool folderOnly = path.endsWith('\\');
    while (path.endsWith('\\'))
        path.chop(1);
    std::vector<QString> parts;
    if (!path.isEmpty()) {
        for (const QString& part : path.split('\\')) {
            if (const DWORD error = CheckComponent(part); error != 0)
                return error;
            parts.push_back(part);
        }
    }
    // The walk works on a duplicate, so moving descriptors along never touches m_root.
    desktop::UniqueFd dir(::dup(m_root.get()));
    if (!dir.valid())
        return ERROR_GEN_FAILURE;
    // A path of only backslashes names the root itself: empty leaf, existing.
    if (parts.empty()) {
        out.dir = std::move(dir);
        out.leaf.clear();
        out.exists = true;
        return 0;
    }
    // Every component but the last must exist and be a real folder; a link found here, or one
    // swapped in before openat, is refused.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const std::string name = FindEntry(dir.get(), parts[i]);
        if (name.empty())
            return ERROR_PATH_NOT_FOUND;
        struct stat st { };
        if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
            return ERROR_ACCESS_DENIED;
        desktop::UniqueFd next(::openat(dir.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid())
            return errno == ELOOP ? ERROR_ACCESS_DENIED : ERROR_PATH_NOT_FOUND;
        dir = std::move(next);
    }
    // The leaf may be absent; then the caller's own spelling is kept for creating it.
    const std::string leaf = FindEntry(dir.get(), parts.back());
    if (!leaf.empty()) {
        struct stat st { };
        if (::fstatat(dir.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
            return ERROR_ACCESS_DENIED;
        // A trailing backslash demands that an existing leaf be a folder.
        if (folderOnly && !S_ISDIR(st.st_mode))
            return ERROR_INVALID_NAME;
    }
    out.folderOnly = folderOnly;
    out.exists = !leaf.empty();
    out.leaf = out.exists ? leaf : parts.back().toUtf8().toStdString();
    out.dir = std::move(dir);
    return 0;
}

DWORD DeviceFileSystem::OpenFile(
    std::u16string_view devicePath, DWORD access, DWORD disposition, DWORD attributes, desktop::UniqueFd& out) const
{
    Resolved r;
    if (const DWORD error = Resolve(devicePath, r); error != 0)
        return error;
    // The root itself cannot be opened as a file.
    if (r.leaf.empty())
        return ERROR_ACCESS_DENIED;
    if (r.folderOnly && !r.exists)
        return ERROR_INVALID_NAME; // no file is made under a folder's name
    // O_NONBLOCK: a FIFO planted in the root must not hold the caller in open().
    int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    const bool read = (access & GENERIC_READ) != 0;
    const bool write = (access & GENERIC_WRITE) != 0;
    // With neither GENERIC_READ nor GENERIC_WRITE the file still opens read-only.
    flags |= read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    switch (disposition) {
    case CREATE_NEW:
        flags |= O_CREAT | O_EXCL;
        break;
    case CREATE_ALWAYS:
        flags |= O_CREAT | O_TRUNC;
        break;
    case OPEN_EXISTING:
        break;
    case OPEN_ALWAYS:
        flags |= O_CREAT;
        break;
    case TRUNCATE_EXISTING:
        if (!write)
            return ERROR_INVALID_PARAMETER;
        flags |= O_TRUNC;
        break;
    default:
        return ERROR_INVALID_PARAMETER;
    }
    bool replaced = false;
    if (r.exists) {
        struct stat st { };
        if (::fstatat(r.dir.get(), r.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode))
            return ERROR_ACCESS_DENIED;
        // Emptying a file gives a new file in its place instead of truncating the old one: the
        // emulator may have the old one mapped as a loaded module, and code must not change
        // (or vanish) under a running caller.
        if (flags & O_TRUNC) {
            // A file without the owner's write bit counts as read-only and cannot be emptied.
            if (!(st.st_mode & S_IWUSR))
                return ERROR_ACCESS_DENIED;
            if (::unlinkat(r.dir.get(), r.leaf.c_str(), 0) != 0)
                return FromErrno(errno);
            // O_EXCL makes the open fail if anything took the name between the unlink and the
            // open.
            flags = (flags & ~O_TRUNC) | O_CREAT | O_EXCL;
            replaced = true;
        }
    }
    const bool created = (!r.exists && (flags & O_CREAT)) || replaced;
    desktop::UniqueFd fd(::openat(r.dir.get(), r.leaf.c_str(), flags, 0644));
    if (!fd.valid())
        return FromErrno(errno);
    // What was opened is judged, not what the name held a moment before.
    struct stat opened { };
    if (::fstat(fd.get(), &opened) != 0)
        return FromErrno(errno);
    // A file opened for writing must have one link, so a hard link to a file outside the root
    // cannot be written through.
    if (!S_ISREG(opened.st_mode) || (write && opened.st_nlink != 1))
        return ERROR_ACCESS_DENIED;
    // Non-blocking mode was only for the open; later reads and writes block as usual.
    if (const int status = ::fcntl(fd.get(), F_GETFL);
        status < 0 || ::fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK) != 0)
        return FromErrno(errno);
    // Flags are stored only on a newly made or CREATE_ALWAYS file, always with the archive flag;
    // read-only removes write bits after opening, so the returned descriptor can still write.
    if (created || disposition == CREATE_ALWAYS) {
        const DWORD stored = (attributes & kStoredAttributes) | FILE_ATTRIBUTE_ARCHIVE;
        ::fsetxattr(fd.get(), kAttributeName, &stored, sizeof stored, 0);
        if (attributes & FILE_ATTRIBUTE_READONLY)
            ::fchmod(fd.get(), 0444);
    }
    out = std::move(fd);
    return 0;
}

DWORD DeviceFileSystem::DeleteFile(std::u16string_view devicePath) const
{
    Resolved r;
    if (const DWORD error = Resolve(devicePath, r); error != 0)
        return error;
    if (r.leaf.empty())
        return ERROR_ACCESS_DENIED;
    if (!r.exists)
        return ERROR_FILE_NOT_FOUND;
    // With no flags unlinkat refuses folders, and that error maps to access denied.
    if (::unlinkat(r.dir.get(), r.leaf.c_str(), 0) != 0)
        return FromErrno(errno);
    return 0;
}

DWORD DeviceFileSystem::GetAttributes(std::u16string_view devicePath, DWORD& attributes) const
{
    attributes = INVALID_FILE_ATTRIBUTES;
    Resolved r;
    if (const DWORD error = Resolve(devicePath, r); error != 0)
        return error;
    if (!r.exists)
        return ERROR_FILE_NOT_FOUND;
    struct stat st { };
    // The root is examined through "." of its own descriptor.
    const char* name = r.leaf.empty() ? "." : r.leaf.c_str();
    if (::fstatat(r.dir.get(), name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return FromErrno(errno);
    DWORD stored = 0;
    desktop::UniqueFd fd(::openat(r.dir.get(), name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    // A missing or short attribute reads as no stored flags; if the open fails, only the flags
    // stat gives are reported.
    if (fd.valid() && ::fgetxattr(fd.get(), kAttributeName, &stored, sizeof stored) != sizeof stored)
        stored = 0;
    DWORD result = stored & kStoredAttributes;
    if (S_ISDIR(st.st_mode))
        result |= FILE_ATTRIBUTE_DIRECTORY;
    if (!(st.st_mode & S_IWUSR))
        result |= FILE_ATTRIBUTE_READONLY;
    // No flag at all is reported as FILE_ATTRIBUTE_NORMAL.
    attributes = result ? result : FILE_ATTRIBUTE_NORMAL;
    return 0;
}

DWORD DeviceFileSystem::SetAttributes(std::u16string_view devicePath, DWORD attributes) const
{
    Resolved r;
    if (const DWORD error = Resolve(devicePath, r); error != 0)
        return error;
    if (!r.exists)
        return ERROR_FILE_NOT_FOUND;
    const char* name = r.leaf.empty() ? "." : r.leaf.c_str();
    desktop::UniqueFd fd(::openat(r.dir.get(), name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid())
        return FromErrno(errno);
    struct stat st { };
    if (::fstat(fd.get(), &st) != 0)
        return FromErrno(errno);
    // Judged on the opened object: folders, or regular files with a single link.
    if (!S_ISDIR(st.st_mode) && (!S_ISREG(st.st_mode) || st.st_nlink != 1))
        return ERROR_ACCESS_DENIED; // as for writing: nothing outside the root changes
    const DWORD stored = attributes & kStoredAttributes;
    // A failure to store is tolerated when all flags are clear or the host file system lacks
    // extended attributes.
    if (::fsetxattr(fd.get(), kAttributeName, &stored, sizeof stored, 0) != 0 && stored != 0 && errno != ENOTSUP)
        return FromErrno(errno);
    if (!S_ISDIR(st.st_mode)) {
        // Read-only clears all write bits; clearing it restores only the owner's: 0644 becomes
        // 0444 and then 0644, while 0664 comes back as 0644. Folders keep their mode.
        const mode_t mode = (attributes & FILE_ATTRIBUTE_READONLY) ? (st.st_mode & ~0222) : (st.st_mode | S_IWUSR);
        if (::fchmod(fd.get(), mode & 07777) != 0)
            return FromErrno(errno);
    }
    return 0;
}

DWORD DeviceFileSystem::CreateDirectory(std::u16string_view devicePath) const
{
    Resolved r;
    if (const DWORD error = Resolve(devicePath, r); error != 0)
        return error;
    // The root or any existing name counts as already there.
    if (r.leaf.empty() || r.exists)
        return ERROR_ALREADY_EXISTS;
    if (::mkdirat(r.dir.get(), r.leaf.c_str(), 0755) != 0)
        return FromErrno(errno);
    return 0;
}

} // namespace gd::device
