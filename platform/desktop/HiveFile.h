#pragma once
// A registry hive kept in one .reg file, safe against other writers and against crashes.
//
// Readers take no lock: writers replace the file by renaming a complete temporary file over
// it, so a reader sees the old or the new content, never a mixture. Writers serialise on an
// exclusive lock of "<hive>.lock", re-read the file under it, apply their change and replace
// the file (temporary file fsynced, renamed, folder fsynced). A hive that does not parse is
// renamed aside to "<hive>.broken-<time>" by the next writer, never overwritten in place.

#include "RegHive.h"

#include <QString>

#include <functional>

namespace gd::desktop {

class HiveFile {
public:
    explicit HiveFile(QString path);

    const QString& Path() const { return m_path; }

    // The current content. A missing file is an empty hive. Returns 0 or an errno value:
    // EBADMSG when the file does not parse (text that is not UTF-8 included), EISDIR or
    // EINVAL when it is a folder or anything else but a regular file (a named pipe is never
    // waited for), EFBIG when it is larger than kMaxFileBytes. The last three are logged
    // once (Diagnostics.h) and left alone by writers too.
    int Load(RegHive& out) const;

    // Runs change() on the latest content under the lock and stores the result.
    // Returns 0 or an errno value; the file is unchanged on failure, which is logged with
    // the step that failed (writing, syncing, renaming).
    int Update(const std::function<void(RegHive&)>& change);

    // Largest file read as a hive; a hive holds some kilobytes.
    static constexpr qsizetype kMaxFileBytes = 16 * 1024 * 1024;

    // How long Update waits for another writer's lock before it gives up with ETIMEDOUT.
    static constexpr int kLockTimeoutMs = 10000;

private:
    int WriteReplacing(const QByteArray& content) const;
    QString m_path;
};

} // namespace gd::desktop
