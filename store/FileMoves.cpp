#include "FileMoves.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>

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
