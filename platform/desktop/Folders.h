#pragma once
// Folders the program relies on. Desktop paths use '/'.

#include <QString>

namespace gd::desktop {

// Full path of the running program file (from /proc/self/exe); empty if it cannot be read.
QString ProgramFilePath();
// Folder of the program file, without a trailing separator.
QString ProgramFolder();

// The user's private temporary folder ${TMPDIR:-/tmp}/glimmerdrift-<uid>/, created with mode
// 0700 when missing. Returned with a trailing '/', or empty when it cannot be made or is not
// safe to use (not a directory, a symbolic link, owned by someone else, open to others).
QString PrivateTempFolder();
// Why PrivateTempFolder() gives nothing, as a sentence naming the folder and the reason
// ("the private temporary folder /x/glimmerdrift-1000 cannot be used: No such file or
// directory"); empty when the folder can be used.
QString PrivateTempFolderProblem();

// The user's documents folder; empty when it cannot be determined.
QString DocumentsFolder();

// 0 when the file can be opened for reading, else why not (ENOENT, EACCES, EISDIR, ...).
int CheckReadable(const QString& path);

// open(2) for files in folders others may share: never follows a symbolic link in the last
// path component. Returns the descriptor or -1 with errno set.
int OpenNoFollow(const QString& path, int flags, unsigned mode = 0600);

// A new, empty file at path, open for writing, for files in folders of our own: whatever had
// the name (an old copy, a second name of another file, a symbolic link) is removed first, so
// the writes never reach another file. Returns the descriptor or -1 with errno set.
int CreateFreshFile(const QString& path, unsigned mode = 0600);

} // namespace gd::desktop
