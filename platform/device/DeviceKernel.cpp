// Errors, the version and the handle table, for device code running on the emulator. Files,
// the registry, events and the process snapshot have files of their own (DeviceKernel*.cpp).

#include "DeviceKernel.h"

#include "DeviceEnvironment.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdlib>
#include <set>
#include <thread>

namespace gd::device::kernel {

namespace {

thread_local DWORD t_lastError = 0;

// Process-wide and never destroyed: the event feed's thread may still deliver while the
// process exits.
std::mutex& g_handlesMutex = *new std::mutex;
std::set<KernelObject*>& g_handles = *new std::set<KernelObject*>;

} // namespace

std::mutex& HandlesMutex()
{
    return g_handlesMutex;
}

HANDLE Register(KernelObject* object)
{
    std::lock_guard lock(g_handlesMutex);
    return RegisterLocked(object);
}

HANDLE RegisterLocked(KernelObject* object)
{
    g_handles.insert(object);
    return object;
}

KernelObject* LiveObject(HANDLE handle)
{
    std::lock_guard lock(g_handlesMutex);
    auto* object = static_cast<KernelObject*>(handle);
    return g_handles.count(object) ? object : nullptr;
}

} // namespace gd::device::kernel

using namespace gd::device::kernel;

DWORD GetLastError()
{
    return t_lastError;
}
void SetLastError(DWORD error)
{
    t_lastError = error;
}
void Sleep(DWORD milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

BOOL GetVersionEx(OSVERSIONINFO* info)
{
    if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFO))
        return Fail(ERROR_INVALID_PARAMETER);
    const char* os = std::getenv(gd::device::kEnvOs);
    const QStringList parts = QString::fromLatin1(os ? os : "4.21.1088").split('.');
    OSVERSIONINFO v {};
    v.dwOSVersionInfoSize = sizeof v;
    v.dwMajorVersion = parts.value(0).toUInt();
    v.dwMinorVersion = parts.value(1).toUInt();
    v.dwBuildNumber = parts.value(2).toUInt();
    v.dwPlatformId = VER_PLATFORM_WIN32_CE;
    *info = v;
    return TRUE;
}

BOOL CloseHandle(HANDLE handle)
{
    std::unique_lock lock(g_handlesMutex);
    auto* object = static_cast<KernelObject*>(handle);
    if (!g_handles.count(object))
        return Fail(ERROR_INVALID_HANDLE);
    if (!object->LastClose())
        return TRUE;
    g_handles.erase(object);
    lock.unlock();
    delete object;
    return TRUE;
}
