// Files and attributes of the device file system (DeviceFileSystem.h), for device code.

#include "DeviceEnvironment.h"
#include "DeviceFileSystem.h"
#include "DeviceKernel.h"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <unistd.h>

using namespace gd::device::kernel;

namespace {

// Owns the descriptor OpenFile returned; CloseHandle deletes the object.
struct FileObject final : KernelObject {
    gd::desktop::UniqueFd fd;
};

// The device's file system as the environment names its root now. It is opened again only
// when that name changes: a process may be a program of one emulator after another (tests).
std::shared_ptr<const gd::device::DeviceFileSystem> Files()
{
    static std::mutex mutex;
    static std::string openedRoot;
    static std::shared_ptr<const gd::device::DeviceFileSystem> files;
    // The variable is read on every call, so a changed root takes effect on the next file call;
    // without it, "/nonexistent" is used as the root.
    const char* variable = std::getenv(gd::device::kEnvRoot);
    const std::string root = variable ? variable : "/nonexistent";
    const std::lock_guard lock(mutex);
    if (!files || root != openedRoot) {
        files = std::make_shared<const gd::device::DeviceFileSystem>(root);
        openedRoot = root;
    }
    // Callers hold their own shared_ptr, so a call still running keeps the old file system alive
    // when another thread switches roots.
    return files;
}

} // namespace

HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD, void*, DWORD disposition, DWORD attributes, HANDLE)
{
    gd::desktop::UniqueFd fd;
    // OpenFile's Win32 error becomes the last error, and the caller gets INVALID_HANDLE_VALUE.
    if (const DWORD error = Files()->OpenFile(Text(name), access, disposition, attributes, fd); error != 0) {
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    auto* file = new FileObject;
    file->fd = std::move(fd);
    return Register(file);
}

BOOL ReadFile(HANDLE handle, void* buffer, DWORD bytes, DWORD* read, void*)
{
    if (read)
        *read = 0;
    FileObject* file = Lookup<FileObject>(handle);
    if (!file)
        return Fail(ERROR_INVALID_HANDLE);
    // A single read that may return fewer bytes than asked; at end of file it gives 0 bytes and
    // TRUE.
    const ssize_t n = ::read(file->fd.get(), buffer, bytes);
    if (n < 0)
        return Fail(ERROR_READ_FAULT);
    if (read)
        *read = static_cast<DWORD>(n);
    return TRUE;
}

BOOL WriteFile(HANDLE handle, const void* buffer, DWORD bytes, DWORD* written, void*)
{
    if (written)
        *written = 0;
    FileObject* file = Lookup<FileObject>(handle);
    if (!file)
        return Fail(ERROR_INVALID_HANDLE);
    DWORD done = 0;
    // Loops over short writes; a write of 0 counts as a failure so the loop cannot spin, and
    // *written then shows the bytes already written.
    while (done < bytes) {
        const ssize_t n = ::write(file->fd.get(), static_cast<const std::uint8_t*>(buffer) + done, bytes - done);
        if (n <= 0)
            return Fail(ERROR_WRITE_FAULT);
        done += static_cast<DWORD>(n);
        if (written)
            *written = done;
    }
    return TRUE;
}

BOOL DeleteFileW(LPCWSTR name)
{
    const DWORD error = Files()->DeleteFile(Text(name));
    return error ? Fail(error) : TRUE;
}

DWORD GetFileAttributesW(LPCWSTR name)
{
    DWORD attributes = INVALID_FILE_ATTRIBUTES;
    if (const DWORD error = Files()->GetAttributes(Text(name), attributes); error != 0) {
        SetLastError(error);
        return INVALID_FILE_ATTRIBUTES;
    }
    return attributes;
}

BOOL SetFileAttributesW(LPCWSTR name, DWORD attributes)
{
    const DWORD error = Files()->SetAttributes(Text(name), attributes);
    return error ? Fail(error) : TRUE;
}

BOOL CreateDirectoryW(LPCWSTR name, void*)
{
    const DWORD error = Files()->CreateDirectory(Text(name));
    return error ? Fail(error) : TRUE;
}
