#include "FileMoves.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gd::store {

namespace {

// A trash keeps its files in <trash>/files; the trash itself is the home trash
// ($XDG_DATA_HOME/Trash) or a volume's .Trash-<uid> or .Trash/<uid>.
bool IsInsideTrash(const QString& path)
{
    const QFileInfo info(path);
    const QDir filesDir = info.absoluteDir();
    if (filesDir.dirName() != QLatin1String("files"))
        return false;
    QDir trash = filesDir;
    if (!trash.cdUp())
        return false;
    const QString name = trash.dirName();
    if (name == QLatin1String("Trash") || name.startsWith(QLatin1String(".Trash-")))
        return true;
    QDir parent = trash;
    return parent.cdUp() && parent.dirName() == QLatin1String(".Trash");
}

} // namespace

int RenameNoReplace(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    const int error = errno;
    if (error != EINVAL && error != ENOSYS && error != ENOTSUP)
        return error;
    // File systems without the no-replace flag: a hard link also fails on an existing name.
    if (::link(source.constData(), target.constData()) != 0)
        return errno;
    if (::unlink(source.constData()) != 0) {
        const int unlinkError = errno;
        ::unlink(target.constData());
        return unlinkError;
    }
    return 0;
}

TrashResult MoveToTrash(const QString& path)
{
    TrashResult result;
    struct stat st { };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        result.error = errno;
        return result;
    }
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty() || !QDir().mkpath(dataHome)) {
        result.error = EACCES;
        return result;
    }

    QString trashed;
    errno = 0;
    if (!QFile::moveToTrash(path, &trashed)) {
        result.error = errno != 0 ? errno : EIO;
        return result;
    }
    if (IsInsideTrash(trashed)) {
        result.ok = true;
        result.pathInTrash = trashed;
        return result;
    }
    // Not a trash: put the file back where it was.
    if (!trashed.isEmpty() && QFileInfo::exists(trashed))
        RenameNoReplace(trashed, path);
    result.error = EIO;
    return result;
}

} // namespace gd::store
