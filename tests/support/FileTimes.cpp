/*
 * Reads a file's birth time, or its modification time, with statx. WriteCreatedAfter rewrites a
 * file until that time is later than a given one.
 */
#include "FileTimes.h"

#include "WaitUntil.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

std::optional<std::chrono::nanoseconds> FileCreationTime(const QString& path)
{
    struct statx sx { };
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), 0, STATX_BTIME | STATX_MTIME, &sx) != 0)
        return std::nullopt;
    const struct statx_timestamp& stamp = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_mtime;
    return std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec);
}

bool WriteCreatedAfter(
    std::optional<std::chrono::nanoseconds> earlier, const QString& path, const std::function<bool()>& write)
{
    bool written = true;
    WaitUntil([&] {
        // Removing first makes each try a new file with a new birth time; a failed write ends the
        // wait at once.
        QFile::remove(path);
        written = write();
        const auto created = FileCreationTime(path);
        return !written || (created && (!earlier || *created > *earlier));
    });
    // Checked again because the wait may have ended at its bound without the condition holding.
    const auto created = FileCreationTime(path);
    return written && created && (!earlier || *created > *earlier);
}
