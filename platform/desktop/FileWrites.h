#pragma once
// Files written whole or not at all.
//
// A PendingFile is written under a temporary name in the folder of its destination. Every
// write, the sync and the close are checked, and only a complete file is put under its name:
// over whatever is there (ReplaceAt), or only where nothing is (PublishAt, which never
// replaces a file). On any failure the temporary file goes, the destination is as it was, and
// Error() tells the step and the errno. A crash leaves at most the temporary file, whose name
// (".gd-<random>.tmp") no reader takes for a capture or a hive.
//
// ScopedFileFault is the seam for tests: it makes one step fail on the calling thread, so
// that a full disk, a failed sync or a failed rename can be shown without one.

#include <QByteArrayView>
#include <QString>

#include "UniqueFd.h"

#include <cstdint>

namespace gd::desktop {

enum class FileStep { Create, Write, Sync, Close, Rename };

struct FileError {
    FileStep step = FileStep::Create;
    int error = 0; // errno; 0 while nothing failed
    bool Failed() const { return error != 0; }
    // "write: No space left on device"; empty while nothing failed.
    QString Text() const;
};

class PendingFile {
public:
    // A new temporary file in folder, created with mode (the umask applies), never through a
    // link. A failure to create it is kept in Error(); every later step then does nothing.
    static PendingFile InFolder(const QString& folder, unsigned mode);
    // The same under a fixed temporary name, for writers that hold a lock on the destination:
    // whatever has that name (what a killed writer left, a link, a pipe) is removed first.
    static PendingFile AtName(const QString& tempPath, unsigned mode);

    PendingFile(PendingFile&&) = default;
    PendingFile& operator=(PendingFile&&) = delete;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    // Removes the temporary file unless it was put in place.
    ~PendingFile();

    // Appends every byte, or fails.
    bool Write(QByteArrayView bytes);
    // Overwrites bytes the file already holds, from offset on (a count in a header written
    // before the count was known); never grows the file.
    bool WriteAt(std::int64_t offset, QByteArrayView bytes);
    // After a failed Write: cuts the file back to size bytes, a length it had after an earlier
    // Write, and clears the failure, so that a writer of whole units (a recording's frames)
    // can still end the file after the last complete one. False when the file cannot be cut
    // (the failure stays).
    bool RollBackTo(std::int64_t size);
    // The bytes written so far.
    std::int64_t Size() const { return m_nWritten; }
    // Syncs the data to the disk when asked, and closes the file.
    bool Finish(bool sync);
    // After Finish: the file under path, replacing what has that name (a link itself, never
    // what it points to); the replaced file's permissions carry over. When synced, the folder
    // is synced too.
    bool ReplaceAt(const QString& path);
    // After Finish: the file under path only when nothing has that name. 0 when placed;
    // EEXIST when the name is taken (the file stays pending and may be placed under another
    // name); any other errno is a failure, kept in Error().
    int PublishAt(const QString& path);

    const FileError& Error() const { return m_error; }
    const QString& TempPath() const { return m_tempPath; }

private:
    PendingFile() = default;
    bool Fail(FileStep step, int error);
    void SyncFolderOf(const QString& path) const;

    QString m_tempPath;
    UniqueFd m_fd;
    std::int64_t m_nWritten = 0;
    bool m_bFinished = false;
    bool m_bSynced = false;
    bool m_bPlaced = false;
    FileError m_error;
};

// The whole file at path in one step: a PendingFile in path's folder, written, finished and
// put in place. Returns what failed, if anything.
FileError WriteFileReplacing(const QString& path, QByteArrayView bytes, unsigned mode, bool sync);

// Renames within the file system; never replaces an existing file. 0 on success, else the
// errno of the failure (EEXIST when the target exists). Nothing changes on failure.
int RenameNoReplace(const QString& from, const QString& to);

// Makes `step` fail with `error` for the calling thread while it lives: a Write once
// `afterBytes` bytes of the file were written (those bytes do reach the file, as on a disk
// that fills up), any other step at once. Scopes nest; the innermost counts.
class ScopedFileFault {
public:
    ScopedFileFault(FileStep step, int error, std::int64_t afterBytes = 0);
    ~ScopedFileFault();
    ScopedFileFault(const ScopedFileFault&) = delete;
    ScopedFileFault& operator=(const ScopedFileFault&) = delete;
    // How often it struck.
    int Hits() const { return m_nHits; }

private:
    friend class PendingFile;
    friend int InjectedFileFault(FileStep step, std::int64_t written);
    ScopedFileFault* m_pOuter;
    FileStep m_step;
    int m_error;
    std::int64_t m_nAfterBytes;
    int m_nHits = 0;
};

// For code that performs a step itself (the log's roll-over): the errno the calling thread's
// fault sets for step, else 0. For Write, `written` is what the file holds so far; the fault
// strikes once that reaches its byte count.
int InjectedFileFault(FileStep step, std::int64_t written = 0);

} // namespace gd::desktop
