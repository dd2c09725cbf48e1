// The file side of CScreenCapture: rename, trash, creation time.
#include "ScreenCapture.h"

#include "DeleteQuestion.h"
#include "FileMoves.h"
#include "LogStream.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "UniqueFd.h"

int CScreenCapture::Rename(const QString& newName)
{
    // A name, not a path: a separator would move the file elsewhere and leave m_strName holding
    // a path.
    if (newName.isEmpty() || newName == QLatin1String(".") || newName == QLatin1String("..") || newName.contains('/')
        || newName.contains(QChar(0)))
        return EINVAL;
    const QString newPath = m_strFolder + '/' + newName;
    const int error = gd::store::RenameNoReplace(m_strPath, newPath);
    if (error != 0)
        return error;
    m_strPath = newPath;
    m_strName = newName;
    return 0;
}

bool CScreenCapture::Delete(IDeleteQuestion& question)
{
    if (!question.ConfirmMoveToTrash(m_strPath))
        return false;
    const gd::store::TrashResult result = gd::store::MoveToTrash(m_strPath);
    if (!result.ok) {
        LogAt(1) << "Failed to delete file: " << m_strPath;
        LogAt(1) << "Error: " << static_cast<std::int32_t>(result.error);
    }
    return true;
}

bool CScreenCapture::GetCreationTime(FileTime& time) const
{
    if (m_strPath.isEmpty())
        return false;
    const gd::desktop::UniqueFd fd(::open(QFile::encodeName(m_strPath).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid())
        return false;
    struct statx sx { };
    if (::statx(fd.get(), "", AT_EMPTY_PATH, STATX_BTIME | STATX_MTIME, &sx) != 0)
        return false;
    // Not every file system keeps a birth time; the modification time stands in for it.
    const struct statx_timestamp& stamp = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_mtime;
    time = FileTime(std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec));
    return true;
}

int CScreenCapture::CompareByTime(const CScreenCapture* a, const CScreenCapture* b)
{
    if (!a || !b)
        return 0;
    FileTime timeA;
    FileTime timeB;
    if (!a->GetCreationTime(timeA) || !b->GetCreationTime(timeB))
        return 0;
    if (timeA > timeB)
        return -1;
    if (timeA < timeB)
        return 1;
    return 0;
}
