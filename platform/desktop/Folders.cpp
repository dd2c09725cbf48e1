/*
 * Finds the program's own file and folder, checks or creates the per-user private temporary
 * folder, and opens files in ways that refuse symbolic links. The temporary folder is checked in
 * full on every call of PrivateTempFolder or PrivateTempFolderProblem; nothing is cached.
 */
#include "Folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gd::desktop {

QString ProgramFilePath()
{
    char buf[PATH_MAX];
    // readlink writes no terminating NUL, so n alone bounds the name; a failure gives an empty
    // path.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return {};
    return QFile::decodeName(QByteArray(buf, n));
}

QString ProgramFolder()
{
    const QString path = ProgramFilePath();
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QString() : path.left(slash);
}

namespace {

// The folder ${TMPDIR:-/tmp}/glimmerdrift-<uid>, made when missing; problem says why it
// cannot be used (empty when it can).
QString CheckPrivateTempFolder(QString& problem)
{
    QString base = QString::fromLocal8Bit(std::getenv("TMPDIR"));
    if (base.isEmpty() || !QFileInfo(base).isAbsolute())
        base = "/tmp";
    // Trailing slashes go, so "/tmp/" gives "/tmp/glimmerdrift-1000"; a lone "/" is kept.
    while (base.size() > 1 && base.endsWith('/'))
        base.chop(1);
    const uid_t uid = ::getuid();
    const QString folder = base + "/glimmerdrift-" + QString::number(uid);
    const QByteArray native = QFile::encodeName(folder);
    // refuse still returns the folder path, but callers use it only when problem is empty.
    const auto refuse = [&](const char* reason) {
        problem = QStringLiteral("the private temporary folder %1 cannot be used: %2")
                      .arg(folder, QString::fromLocal8Bit(reason));
        return folder;
    };
    // An existing entry is accepted here and checked below; lstat, not stat, so a symbolic link at
    // the name is seen and refused rather than followed.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return refuse(std::strerror(errno));
    struct stat st { };
    if (::lstat(native.constData(), &st) != 0)
        return refuse(std::strerror(errno));
    if (S_ISLNK(st.st_mode))
        return refuse("it is a symbolic link");
    if (!S_ISDIR(st.st_mode))
        return refuse("it is not a folder");
    if (st.st_uid != uid)
        return refuse("it belongs to another user");
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return refuse("others have access to it");
    problem.clear();
    return folder;
}

} // namespace

QString PrivateTempFolder()
{
    QString problem;
    const QString folder = CheckPrivateTempFolder(problem);
    return problem.isEmpty() ? folder + '/' : QString();
}

QString PrivateTempFolderProblem()
{
    QString problem;
    CheckPrivateTempFolder(problem);
    return problem;
}

QString DocumentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

int OpenNoFollow(const QString& path, int flags, unsigned mode)
{
    return ::open(QFile::encodeName(path).constData(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
}

int CreateFreshFile(const QString& path, unsigned mode)
{
    const QByteArray native = QFile::encodeName(path);
    if (::unlink(native.constData()) != 0 && errno != ENOENT)
        return -1;
    // Unlinking first lets O_EXCL succeed; if something takes the name again meanwhile, O_EXCL
    // with O_NOFOLLOW makes open fail with EEXIST instead of writing through it.
    return ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

int CheckReadable(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    struct stat info { };
    // Opening a folder read-only succeeds, so fstat is what tells a folder apart and reports it as
    // EISDIR.
    const int error = ::fstat(fd, &info) != 0 ? errno : (S_ISDIR(info.st_mode) ? EISDIR : 0);
    ::close(fd);
    return error;
}

} // namespace gd::desktop
