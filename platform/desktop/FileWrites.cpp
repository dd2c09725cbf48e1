/*
 * Writes files under a temporary name and puts them in place only when whole. A PendingFile is
 * made by InFolder (random name) or AtName (fixed name), written with Write, WriteAt and
 * RollBackTo, closed by Finish, then placed by ReplaceAt or PublishAt; its destructor removes a
 * temporary file that was never placed. The first failure is latched by Fail, and each later step
 * refuses while it stands. Each step asks InjectedFileFault, which reads the calling thread's
 * innermost ScopedFileFault, so tests can make a chosen step fail.
 */
#include "FileWrites.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gd::desktop {
namespace {

// Each ScopedFileFault links to the one it hid through m_pOuter and puts it back when it ends, so
// scopes must end in reverse order of creation.
thread_local ScopedFileFault* t_pFault = nullptr; // the innermost of this thread

const char* StepName(FileStep step)
{
    switch (step) {
    case FileStep::Create:
        return "create";
    case FileStep::Write:
        return "write";
    case FileStep::Sync:
        return "sync";
    case FileStep::Close:
        return "close";
    case FileStep::Rename:
        return "rename";
    }
    return "?";
}

// O_EXCL with O_NOFOLLOW fails with EEXIST when anything has the name, a dangling symbolic link
// included, so the descriptor is always for a new file; -1 with errno otherwise.
int CreateExclusive(const QString& path, unsigned mode)
{
    return ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

} // namespace

QString FileError::Text() const
{
    if (error == 0)
        return {};
    return QString::fromLatin1(StepName(step)) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
}

PendingFile PendingFile::InFolder(const QString& folder, unsigned mode)
{
    PendingFile file;
    // An injected create fault returns before any file exists, so the destructor has nothing to
    // remove.
    if (const int injected = InjectedFileFault(FileStep::Create)) {
        file.Fail(FileStep::Create, injected);
        return file;
    }
    // A few tries: another writer may have drawn the same name.
    for (int attempt = 0; attempt < 16; ++attempt) {
        // 64 random bits written as 16 hexadecimal digits, zero-padded; only a name clash (EEXIST)
        // draws another, any other error stops at once.
        const QString name
            = QStringLiteral(".gd-%1.tmp").arg(QRandomGenerator::global()->generate64(), 16, 16, QChar('0'));
        const QString path = folder + '/' + name;
        const int fd = CreateExclusive(path, mode);
        if (fd >= 0) {
            file.m_tempPath = path;
            file.m_fd.reset(fd);
            return file;
        }
        if (errno != EEXIST)
            break;
    }
    // errno is from the last open; after 16 clashes it is EEXIST.
    file.Fail(FileStep::Create, errno);
    return file;
}

PendingFile PendingFile::AtName(const QString& tempPath, unsigned mode)
{
    PendingFile file;
    if (const int injected = InjectedFileFault(FileStep::Create)) {
        file.Fail(FileStep::Create, injected);
        return file;
    }
    // ENOENT only means nothing had the name; any other unlink error (a folder there, no
    // permission) fails the create.
    if (::unlink(QFile::encodeName(tempPath).constData()) != 0 && errno != ENOENT) {
        file.Fail(FileStep::Create, errno);
        return file;
    }
    const int fd = CreateExclusive(tempPath, mode);
    if (fd < 0) {
        file.Fail(FileStep::Create, errno);
        return file;
    }
    file.m_tempPath = tempPath;
    file.m_fd.reset(fd);
    return file;
}

PendingFile::~PendingFile()
{
    m_fd.reset();
    // m_tempPath stays empty when creation failed, so nothing is unlinked then; after a successful
    // placement the name belongs to the destination.
    if (!m_bPlaced && !m_tempPath.isEmpty())
        ::unlink(QFile::encodeName(m_tempPath).constData());
}

bool PendingFile::Fail(FileStep step, int error)
{
    // Only the first failure is kept, and an error of 0 becomes EIO so Failed() holds; always
    // returning false lets callers write return Fail(...).
    if (m_error.error == 0)
        m_error = { step, error != 0 ? error : EIO };
    return false;
}

bool PendingFile::Write(QByteArrayView bytes)
{
    // After a failure this Fail keeps the earlier error, so Error() still names the step that
    // really failed.
    if (m_error.Failed() || m_bFinished || !m_fd.valid())
        return Fail(FileStep::Write, EBADF);
    const char* p = bytes.data();
    std::int64_t left = bytes.size();
    while (left > 0) {
        std::int64_t chunk = left;
        if (t_pFault && t_pFault->m_step == FileStep::Write) {
            if (const int injected = InjectedFileFault(FileStep::Write, m_nWritten))
                return Fail(FileStep::Write, injected);
            // The chunk stops exactly at the fault's byte count: with afterBytes 10, 4 written and
            // 20 to write, 6 bytes go out, m_nWritten reaches 10, and the next turn of the loop
            // strikes.
            chunk = std::min(chunk, t_pFault->m_nAfterBytes - m_nWritten);
        }
        const ssize_t n = ::write(m_fd.get(), p, static_cast<std::size_t>(chunk));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Fail(FileStep::Write, errno);
        // A write of zero bytes would loop forever, so it counts as a full disk.
        if (n == 0)
            return Fail(FileStep::Write, ENOSPC);
        p += n;
        left -= n;
        m_nWritten += n;
    }
    return true;
}

bool PendingFile::WriteAt(std::int64_t offset, QByteArrayView bytes)
{
    if (m_error.Failed() || m_bFinished || !m_fd.valid())
        return Fail(FileStep::Write, EBADF);
    // Only bytes already written may be overwritten: with 100 written, 8 bytes at offset 96 end at
    // 104 and are refused. pwrite leaves the file position alone, so later Writes still append.
    if (offset < 0 || offset + bytes.size() > m_nWritten)
        return Fail(FileStep::Write, EINVAL);
    const char* p = bytes.data();
    std::int64_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::pwrite(m_fd.get(), p, static_cast<std::size_t>(left), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return Fail(FileStep::Write, n < 0 ? errno : EIO);
        p += n;
        left -= n;
        offset += n;
    }
    return true;
}

bool PendingFile::RollBackTo(std::int64_t size)
{
    // The failure itself is not checked here, as this follows one; when ftruncate or lseek fails,
    // false is returned with the earlier failure still in m_error.
    if (m_bFinished || !m_fd.valid() || size < 0 || size > m_nWritten)
        return Fail(FileStep::Write, EBADF);
    // The file is written at its end: a cut that leaves the position further on would make
    // the next write leave a hole.
    if (::ftruncate(m_fd.get(), static_cast<off_t>(size)) != 0 || ::lseek(m_fd.get(), size, SEEK_SET) != size)
        return false;
    m_nWritten = size;
    // Clearing the error lets Write and Finish run again.
    m_error = {};
    return true;
}

bool PendingFile::Finish(bool sync)
{
    if (m_error.Failed() || m_bFinished || !m_fd.valid())
        return Fail(FileStep::Close, EBADF);
    // Marked before syncing, so after a failed sync no Write or second Finish is accepted; the
    // descriptor is then closed by the destructor.
    m_bFinished = true;
    if (sync) {
        int error = InjectedFileFault(FileStep::Sync);
        if (error == 0 && ::fsync(m_fd.get()) != 0)
            error = errno;
        if (error != 0)
            return Fail(FileStep::Sync, error);
        m_bSynced = true;
    }
    // A file system may report a failed write-back only here.
    int error = InjectedFileFault(FileStep::Close);
    // release hands the descriptor to close so UniqueFd never closes it again; close runs even
    // under an injected fault, which only decides the result.
    if (::close(m_fd.release()) != 0 && error == 0)
        error = errno;
    return error == 0 || Fail(FileStep::Close, error);
}

bool PendingFile::ReplaceAt(const QString& path)
{
    if (m_error.Failed() || !m_bFinished || m_bPlaced)
        return Fail(FileStep::Rename, EBADF);
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temp = QFile::encodeName(m_tempPath);
    // lstat, not stat: when path is a symbolic link S_ISREG is false, no mode is copied, and
    // rename replaces the link itself. The setuid, setgid and sticky bits carry over with the
    // rest.
    struct stat old { };
    if (::lstat(target.constData(), &old) == 0 && S_ISREG(old.st_mode))
        ::chmod(temp.constData(), old.st_mode & 07777);
    int error = InjectedFileFault(FileStep::Rename);
    if (error == 0 && ::rename(temp.constData(), target.constData()) != 0)
        error = errno;
    if (error != 0)
        return Fail(FileStep::Rename, error);
    m_bPlaced = true;
    // The folder is synced only when the data was, as without it the file's own durability was
    // never asked for.
    if (m_bSynced)
        SyncFolderOf(path);
    return true;
}

int PendingFile::PublishAt(const QString& path)
{
    if (m_error.Failed() || !m_bFinished || m_bPlaced) {
        Fail(FileStep::Rename, EBADF);
        // This is the kept error: the original one when an earlier step failed, else EBADF.
        return m_error.error;
    }
    int error = InjectedFileFault(FileStep::Rename);
    if (error == 0)
        error = RenameNoReplace(m_tempPath, path);
    // EEXIST is not passed to Fail, so the file stays unfailed and unplaced and PublishAt may be
    // called again with another name.
    if (error == EEXIST)
        return error;
    if (error != 0) {
        Fail(FileStep::Rename, error);
        return error;
    }
    m_bPlaced = true;
    if (m_bSynced)
        SyncFolderOf(path);
    return 0;
}

void PendingFile::SyncFolderOf(const QString& path) const
{
    // The rename is durable only once the folder is; the file is in place either way.
    const UniqueFd dir(
        ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid())
        ::fsync(dir.get());
}

FileError WriteFileReplacing(const QString& path, QByteArrayView bytes, unsigned mode, bool sync)
{
    // The temporary file shares the destination's folder, so the rename never crosses file
    // systems.
    PendingFile file = PendingFile::InFolder(QFileInfo(path).absolutePath(), mode);
    // When any step fails its error is in Error() and the destructor removes the temporary file on
    // return.
    if (file.Write(bytes) && file.Finish(sync))
        file.ReplaceAt(path);
    return file.Error();
}

int RenameNoReplace(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    const int error = errno;
    // EINVAL, ENOSYS and ENOTSUP mean the file system or kernel lacks RENAME_NOREPLACE; only then
    // does the link-and-unlink path run.
    if (error != EINVAL && error != ENOSYS && error != ENOTSUP)
        return error;
    // File systems without the no-replace flag: a hard link also fails on an existing name.
    if (::link(source.constData(), target.constData()) != 0)
        return errno;
    // If the old name cannot be removed the new link is taken back, leaving only the source as
    // before.
    if (::unlink(source.constData()) != 0) {
        const int unlinkError = errno;
        ::unlink(target.constData());
        return unlinkError;
    }
    return 0;
}

ScopedFileFault::ScopedFileFault(FileStep step, int error, std::int64_t afterBytes)
    : m_pOuter(t_pFault)
    , m_step(step)
    , m_error(error)
    , m_nAfterBytes(afterBytes)
{
    // The newest scope becomes the innermost for this thread.
    t_pFault = this;
}

ScopedFileFault::~ScopedFileFault()
{
    t_pFault = m_pOuter;
}

int InjectedFileFault(FileStep step, std::int64_t written)
{
    ScopedFileFault* fault = t_pFault;
    // A Write fault strikes only once written has reached the byte count: with afterBytes 10,
    // written 9 gives 0 and written 10 gives the error. A scope for another step answers 0 even
    // when an outer scope would match.
    if (!fault || fault->m_step != step || (step == FileStep::Write && written < fault->m_nAfterBytes))
        return 0;
    // Each strike is counted for Hits().
    ++fault->m_nHits;
    return fault->m_error;
}

} // namespace gd::desktop
