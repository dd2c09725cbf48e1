#pragma once
// What the kernel calls of DeviceOS.h share among their files (DeviceKernel*.cpp): the table
// of live HANDLEs and the small helpers every call uses. Not for device code.

#include "DeviceOS.h"

#include <mutex>
#include <string_view>

namespace gd::device::kernel {

// A kernel object behind a HANDLE. Handles are checked against the live set, so a stale or
// made-up handle is an error, not a crash.
struct KernelObject {
    virtual ~KernelObject() = default;
    // Called by CloseHandle under HandlesMutex(); false while other opens of the object remain.
    virtual bool LastClose() { return true; }
};

// Guards the handle table, and what the event calls keep beside it.
std::mutex& HandlesMutex();
HANDLE Register(KernelObject* object);
HANDLE RegisterLocked(KernelObject* object); // the caller holds HandlesMutex()
// The live object of a handle, or null.
KernelObject* LiveObject(HANDLE handle);
template <typename T> T* Lookup(HANDLE handle)
{
    return dynamic_cast<T*>(LiveObject(handle));
}

inline BOOL Fail(DWORD error)
{
    SetLastError(error);
    return FALSE;
}

inline std::u16string_view Text(LPCWSTR s)
{
    return s ? std::u16string_view(s) : std::u16string_view();
}

} // namespace gd::device::kernel
