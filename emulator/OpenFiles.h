#pragma once
// The device's sharing rules for files the links have open, as its file system keeps them.
//
// An open is refused with ERROR_SHARING_VIOLATION when an open already there does not share
// the access it asks for, or when it does not share the access of an open already there
// (reading with FILE_SHARE_READ, writing with FILE_SHARE_WRITE; an open that empties the file
// counts as writing). A file open anywhere is not deleted (ERROR_SHARING_VIOLATION). Loading a
// module for a remote call reads its file like an open for reading that shares only reading: so
// a module that one link is still writing is neither loaded by another nor written by a second
// link at the same time, and one being loaded is not replaced under the loader.
//
// Files are told apart by their identity on the host (device and inode), so two spellings of
// one path are one file. Each check and the open or delete it allows happen under one lock.

#include "DeviceFileSystem.h"
#include "UniqueFd.h"
#include "WinTypes.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

namespace gd::emu {

class OpenFiles {
public:
    explicit OpenFiles(const device::DeviceFileSystem& files);
    OpenFiles(const OpenFiles&) = delete;
    OpenFiles& operator=(const OpenFiles&) = delete;

    // One open's place in the table, given up when the lease is destroyed (with the link's
    // handle, or when the link ends). An empty lease holds nothing.
    class Lease {
    public:
        Lease() = default;
        Lease(Lease&& other) noexcept;
        Lease& operator=(Lease&& other) noexcept;
        ~Lease();

    private:
        friend class OpenFiles;
        void Release();
        OpenFiles* m_table = nullptr;
        std::uint64_t m_id = 0;
    };

    // CreateFile under the sharing rules: 0 and the descriptor and its lease, or a Win32 error.
    DWORD Open(std::u16string_view devicePath, DWORD access, DWORD share, DWORD disposition, DWORD attributes,
        desktop::UniqueFd& out, Lease& lease);
    // DeleteFile, refused while the file is open.
    DWORD Delete(std::u16string_view devicePath);
    // Holds an existing file for reading it as a module: 0 (the lease is empty when there is
    // no such file, which the loader then finds out itself) or ERROR_SHARING_VIOLATION.
    DWORD HoldForLoading(std::u16string_view devicePath, Lease& lease);

private:
    using FileId = std::pair<unsigned long, unsigned long>; // host device, inode
    struct Entry {
        std::uint64_t id;
        DWORD access;
        DWORD share;
    };
    // The identity of the file at the path, when there is one.
    bool Identify(std::u16string_view devicePath, FileId& id) const;
    bool Conflicts(const FileId& id, DWORD access, DWORD share) const;
    // Enters an open under the lock; `lease` is empty.
    void Add(const FileId& file, DWORD access, DWORD share, Lease& lease);
    void Remove(std::uint64_t id);

    const device::DeviceFileSystem& m_files;
    mutable std::mutex m_mutex;
    std::map<FileId, std::vector<Entry>> m_open;
    std::uint64_t m_nextId = 1;
};

} // namespace gd::emu
