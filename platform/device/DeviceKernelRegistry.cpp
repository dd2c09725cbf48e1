// The device registry (DeviceRegistry.h) through keys opened by path, for device code.

#include "DeviceKernel.h"
#include "DeviceRegistry.h"

#include <QString>

#include <cstring>
#include <set>

using namespace gd::device::kernel;

namespace {

// Read from the environment anew on each call, so each registry function works on the current hive
// file.
gd::device::DeviceRegistry Registry()
{
    return gd::device::RegistryFromEnvironment();
}

// Keys: roots are their numbers, opened keys a small record with the full path.
struct KeyObject {
    // Opened keys are heap records; their pointer is the HKEY.
    QString path;
};
// Process-wide and never destroyed, like the handle table.
std::mutex& g_keysMutex = *new std::mutex; // guards g_keys
// Set of live opened keys; KeyPath and RegCloseKey check membership before using a handle, so
// closed or foreign handles are reported instead of dereferenced.
std::set<KeyObject*>& g_keys = *new std::set<KeyObject*>;

// Handles 0x80000000 to 0x80000002 are roots and map to names (0x80000001 gives
// "HKEY_CURRENT_USER"); anything else must be in g_keys. Empty means an invalid handle.
QString KeyPath(HKEY key)
{
    const auto value = reinterpret_cast<std::uintptr_t>(key);
    if (value >= 0x80000000u && value <= 0x80000002u)
        return gd::device::DeviceRegistry::RootName(static_cast<std::uint32_t>(value));
    std::lock_guard lock(g_keysMutex);
    auto* k = reinterpret_cast<KeyObject*>(key);
    return g_keys.count(k) ? k->path : QString();
}

// The full path of a sub-key of an open key (or root), or why there is none.
LONG SubKeyPath(HKEY key, LPCWSTR subKey, QString& path)
{
    const QString base = KeyPath(key);
    if (base.isEmpty())
        return static_cast<LONG>(ERROR_INVALID_HANDLE);
    // An empty sub key gives the key's own path; a malformed one gives empty and
    // ERROR_INVALID_PARAMETER.
    path = gd::device::DeviceRegistry::JoinKey(base, QString::fromStdU16String(std::u16string(Text(subKey))));
    return path.isEmpty() ? static_cast<LONG>(ERROR_INVALID_PARAMETER) : 0;
}

HKEY NewKey(const QString& path)
{
    auto* k = new KeyObject { path };
    std::lock_guard lock(g_keysMutex);
    g_keys.insert(k);
    return reinterpret_cast<HKEY>(k);
}

} // namespace

// Options and access are ignored. The key must already exist in the hive. Every open makes a new
// record, even for the same path, and each needs its own RegCloseKey.
LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, DWORD, HKEY* result)
{
    if (!result)
        return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    *result = nullptr;
    QString path;
    if (const LONG error = SubKeyPath(key, subKey, path); error != 0)
        return error;
    if (const DWORD error = Registry().KeyExists(path); error != 0)
        return static_cast<LONG>(error);
    *result = NewKey(path);
    return 0;
}

LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, DWORD, void*, HKEY* result, DWORD* disposition)
{
    if (!result)
        return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    *result = nullptr;
    QString path;
    if (const LONG error = SubKeyPath(key, subKey, path); error != 0)
        return error;
    gd::device::DeviceRegistry registry = Registry();
    // KeyExists is nonzero both for a missing key and an unreadable hive; either way CreateKey is
    // tried. Disposition is 2 for opened, 1 for created.
    const bool existed = registry.KeyExists(path) == 0;
    if (!existed)
        if (const DWORD error = registry.CreateKey(path); error != 0)
            return static_cast<LONG>(error);
    if (disposition)
        *disposition = existed ? 2 : 1; // opened existing / created new
    *result = NewKey(path);
    return 0;
}

// *size is the room on entry and the value's size on return. A 10-byte value with *size 4 and data
// given sets *size to 10 and returns ERROR_MORE_DATA, copying nothing. With data null only type
// and size are reported.
LONG RegQueryValueExW(HKEY key, LPCWSTR name, DWORD*, DWORD* type, BYTE* data, DWORD* size)
{
    if (data && !size)
        return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    const QString path = KeyPath(key);
    if (path.isEmpty())
        return static_cast<LONG>(ERROR_INVALID_HANDLE);
    gd::desktop::RegValue value;
    if (const DWORD error = Registry().QueryValue(path, QString::fromStdU16String(std::u16string(Text(name))), value);
        error != 0)
        return static_cast<LONG>(error);
    const auto bytes = static_cast<DWORD>(value.data.size());
    if (type)
        *type = value.type;
    // The room is read before *size is overwritten with the value's size.
    const DWORD room = size ? *size : 0;
    if (size)
        *size = bytes;
    if (!data)
        return 0;
    if (bytes > room)
        return static_cast<LONG>(ERROR_MORE_DATA);
    std::memcpy(data, value.data.constData(), bytes);
    return 0;
}

LONG RegSetValueExW(HKEY key, LPCWSTR name, DWORD, DWORD type, const BYTE* data, DWORD size)
{
    const QString path = KeyPath(key);
    if (path.isEmpty())
        return static_cast<LONG>(ERROR_INVALID_HANDLE);
    // Data may be null only when size is 0, which stores an empty value.
    if (size && !data)
        return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    gd::desktop::RegValue value;
    value.name = QString::fromStdU16String(std::u16string(Text(name)));
    value.type = type;
    value.data = QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    return static_cast<LONG>(Registry().SetValue(path, value));
}

LONG RegDeleteValueW(HKEY key, LPCWSTR name)
{
    const QString path = KeyPath(key);
    if (path.isEmpty())
        return static_cast<LONG>(ERROR_INVALID_HANDLE);
    return static_cast<LONG>(Registry().DeleteValue(path, QString::fromStdU16String(std::u16string(Text(name)))));
}

LONG RegCloseKey(HKEY key)
{
    // Roots are not allocated, so closing one succeeds and does nothing.
    const auto value = reinterpret_cast<std::uintptr_t>(key);
    if (value >= 0x80000000u && value <= 0x80000002u)
        return 0;
    std::unique_lock lock(g_keysMutex);
    auto* k = reinterpret_cast<KeyObject*>(key);
    if (!g_keys.erase(k))
        return static_cast<LONG>(ERROR_INVALID_HANDLE);
    // The record is out of g_keys before the unlock, so no other thread can find it once it is
    // deleted.
    lock.unlock();
    delete k;
    return 0;
}
