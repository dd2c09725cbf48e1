#pragma once
// The device file system: a host folder stands for the device's "\".
//
// Device paths use '\' and are matched without regard to letter case, component by
// component. Nothing outside the folder can be reached: "." and ".." components, '/' (so no
// host path), drive letters and symbolic links are refused with ERROR_ACCESS_DENIED; names
// with characters the device does not allow give ERROR_INVALID_NAME; an empty name
// ERROR_PATH_NOT_FOUND; a path of 260 or more characters (or a component over 255)
// ERROR_FILENAME_EXCED_RANGE; a trailing '\' may only name a folder (else ERROR_INVALID_NAME).
// All lookups go through descriptors opened with O_NOFOLLOW below the root's descriptor, so a
// link planted inside the root leads nowhere.
//
// Device files are regular files and folders: anything else (a FIFO, a socket, a device node)
// is refused with ERROR_ACCESS_DENIED, and opening never waits for one. A file that has another
// name as well (a hard link planted at its name) is not opened for writing (ERROR_ACCESS_DENIED),
// so a write never lands in a file outside the root.
//
// Attributes: directory from the file type, read-only from the owner's write bit, the others
// (hidden, system, archive) kept in the extended attribute "user.gd.attributes" where the
// file system supports it.

#include "UniqueFd.h"
#include "WinTypes.h"

#include <string>
#include <string_view>

namespace gd::device {

inline constexpr std::size_t kMaxDevicePath = 259;

class DeviceFileSystem {
public:
    explicit DeviceFileSystem(const std::string& hostRoot);
    bool Valid() const { return m_root.valid(); }

    struct Resolved {
        desktop::UniqueFd dir; // the containing folder
        std::string leaf; // the name in it (as on disk when it exists); empty for "\"
        bool exists = false;
        bool folderOnly = false; // the path ended in '\': it may only name a folder
    };
    // 0 or a Win32 error. The containing folder must exist (else ERROR_PATH_NOT_FOUND).
    DWORD Resolve(std::u16string_view devicePath, Resolved& out) const;

    // Opens a file the way CreateFile does; out receives the descriptor (blocking reads and
    // writes, as for any regular file).
    DWORD OpenFile(std::u16string_view devicePath, DWORD access, DWORD disposition, DWORD attributes,
        desktop::UniqueFd& out) const;
    DWORD DeleteFile(std::u16string_view devicePath) const;
    DWORD GetAttributes(std::u16string_view devicePath, DWORD& attributes) const;
    DWORD SetAttributes(std::u16string_view devicePath, DWORD attributes) const;
    DWORD CreateDirectory(std::u16string_view devicePath) const;

private:
    desktop::UniqueFd m_root;
};

} // namespace gd::device
