// The device's sharing rules for files the links have open (OpenFiles.h).

#include "OpenFiles.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>

namespace gd::emu {

namespace {

constexpr DWORD kReadAccess = GENERIC_READ;
constexpr DWORD kWriteAccess = GENERIC_WRITE;

// What an open does to the file: emptying it writes, whatever access was asked for.
DWORD EffectiveAccess(DWORD access, DWORD disposition)
{
    // Opening GENERIC_READ with CREATE_ALWAYS counts as read plus write. Bits other than read and
    // write are dropped.
    if (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING)
        access |= kWriteAccess;
    return access & (kReadAccess | kWriteAccess);
}

// Whether an open with `access` may join one that shares `share`.
bool Allowed(DWORD access, DWORD share)
{
    // Example: a writer cannot join an open that shares only FILE_SHARE_READ.
    return (!(access & kReadAccess) || (share & FILE_SHARE_READ))
        && (!(access & kWriteAccess) || (share & FILE_SHARE_WRITE));
}

} // namespace

OpenFiles::OpenFiles(const device::DeviceFileSystem& files)
    : m_files(files)
{
}

OpenFiles::Lease::Lease(Lease&& other) noexcept
    : m_table(std::exchange(other.m_table, nullptr))
    , m_id(std::exchange(other.m_id, 0))
{
}

OpenFiles::Lease& OpenFiles::Lease::operator=(Lease&& other) noexcept
{
    // Without this check, Release would drop the entry that is then taken over from itself.
    if (this != &other) {
        Release();
        m_table = std::exchange(other.m_table, nullptr);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

OpenFiles::Lease::~Lease()
{
    Release();
}

void OpenFiles::Lease::Release()
{
    // Remove takes m_mutex, so a lease must not be released while OpenFiles holds it.
    if (m_table)
        m_table->Remove(m_id);
    m_table = nullptr;
    m_id = 0;
}

bool OpenFiles::Identify(std::u16string_view devicePath, FileId& id) const
{
    device::DeviceFileSystem::Resolved r;
    if (m_files.Resolve(devicePath, r) != 0 || !r.exists || r.leaf.empty())
        return false;
    struct stat st { };
    if (::fstatat(r.dir.get(), r.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    id = { static_cast<unsigned long>(st.st_dev), static_cast<unsigned long>(st.st_ino) };
    return true;
}

bool OpenFiles::Conflicts(const FileId& id, DWORD access, DWORD share) const
{
    const auto it = m_open.find(id);
    if (it == m_open.end())
        return false;
    // Checked both ways: the new open must allow each existing one, and each existing one must
    // allow the new open.
    return std::any_of(it->second.begin(), it->second.end(), [&](const Entry& e) {
        return !Allowed(access, e.share) || !Allowed(e.access, share);
    });
}

void OpenFiles::Add(const FileId& file, DWORD access, DWORD share, Lease& lease)
{
    // Add does not lock; Open and HoldForLoading call it under m_mutex. Ids start at 1.
    const std::uint64_t id = m_nextId++;
    m_open[file].push_back(Entry { id, access, share });
    lease.m_table = this;
    lease.m_id = id;
}

void OpenFiles::Remove(std::uint64_t id)
{
    const std::lock_guard lock(m_mutex);
    // The lease keeps only the id, so every file is scanned. A file's key goes with its last
    // entry, so Delete finds no empty lists.
    for (auto it = m_open.begin(); it != m_open.end(); ++it) {
        auto& entries = it->second;
        const auto found = std::find_if(entries.begin(), entries.end(), [id](const Entry& e) { return e.id == id; });
        if (found == entries.end())
            continue;
        entries.erase(found);
        if (entries.empty())
            m_open.erase(it);
        return;
    }
}

DWORD OpenFiles::Open(std::u16string_view devicePath, DWORD access, DWORD share, DWORD disposition,
    DWORD attributes, desktop::UniqueFd& out, Lease& lease)
{
    const DWORD effective = EffectiveAccess(access, disposition);
    lease = Lease(); // what it held is given up outside the lock
    // The lock is taken only now because the release above goes through Remove, which locks this
    // same mutex.
    const std::lock_guard lock(m_mutex);
    // A path with no file yet, as in a create, has no identity and skips the check.
    if (FileId existing; Identify(devicePath, existing) && Conflicts(existing, effective, share))
        return ERROR_SHARING_VIOLATION;
    if (const DWORD error = m_files.OpenFile(devicePath, access, disposition, attributes, out); error != 0)
        return error;
    struct stat st { };
    // If fstat fails, the open still succeeds, but its lease stays empty and no entry is made.
    if (::fstat(out.get(), &st) == 0) {
        Add(FileId { static_cast<unsigned long>(st.st_dev), static_cast<unsigned long>(st.st_ino) }, effective, share,
            lease);
    }
    return 0;
}

DWORD OpenFiles::Delete(std::u16string_view devicePath)
{
    const std::lock_guard lock(m_mutex);
    // Any entry blocks deletion, whatever it shares.
    if (FileId existing; Identify(devicePath, existing) && m_open.count(existing) != 0)
        return ERROR_SHARING_VIOLATION;
    return m_files.DeleteFile(devicePath);
}

DWORD OpenFiles::HoldForLoading(std::u16string_view devicePath, Lease& lease)
{
    lease = Lease();
    const std::lock_guard lock(m_mutex);
    FileId existing;
    // A missing file gives 0 and an empty lease.
    if (!Identify(devicePath, existing))
        return 0;
    // A load counts as reading that shares only reading, so any writer, or any open that does not
    // share reading, refuses it.
    if (Conflicts(existing, kReadAccess, FILE_SHARE_READ))
        return ERROR_SHARING_VIOLATION;
    Add(existing, kReadAccess, FILE_SHARE_READ, lease);
    return 0;
}

} // namespace gd::emu
