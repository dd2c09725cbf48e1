#pragma once
// The two ways a capture file leaves its place: a rename that never replaces another file,
// and a move to the desktop trash (freedesktop.org trash, through Qt).

#include "FileWrites.h"

#include <QString>

namespace gd::store {

// Renames within the file system; never replaces an existing file. 0 on success, else the
// errno of the failure (EEXIST when the target exists). Nothing changes on failure.
using gd::desktop::RenameNoReplace;

struct TrashResult {
    bool ok = false;
    int error = 0; // errno-style number when !ok
    QString pathInTrash; // where the file went when ok
};

// Moves the file to the user's trash, with its .trashinfo. Creates the user's data folder
// first and checks that the file really arrived in a trash folder: Qt 6.4 reports success and
// leaves the file in the working directory when the data folder is missing. A file that went
// astray is moved back and the call fails.
TrashResult MoveToTrash(const QString& path);

} // namespace gd::store
