// Errors, version, files, the device registry, events with system-event notification and the
// process snapshot, for device code running on the emulator.

#include "DeviceControl.h"
#include "DeviceEnvironment.h"
#include "DeviceFileSystem.h"
#include "DeviceOS.h"
#include "DeviceRegistry.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

thread_local DWORD t_lastError = 0;

// Kernel objects behind HANDLEs. Handles are checked against the live set, so a stale or
// made-up handle is an error, not a crash.
struct KernelObject {
    virtual ~KernelObject() = default;
};
struct FileObject final : KernelObject {
    gd::desktop::UniqueFd fd;
};
struct EventObject final : KernelObject {
    std::mutex mutex;
    std::condition_variable changed;
    bool manualReset = false;
    bool signalled = false;
    std::u16string name;
    int openCount = 1;
};
struct SnapshotObject final : KernelObject {
    std::vector<std::pair<DWORD, QString>> processes;
    std::size_t next = 0;
};

// Process-wide and never destroyed: the event feed's thread may still deliver while the
// process exits.
std::mutex& g_handlesMutex = *new std::mutex;
std::set<KernelObject*>& g_handles = *new std::set<KernelObject*>;
std::map<std::u16string, EventObject*>& g_namedEvents = *new std::map<std::u16string, EventObject*>;
// system event name -> event name
std::multimap<std::string, std::u16string>& g_systemEvents = *new std::multimap<std::string, std::u16string>;
int g_feedFd = -1;

HANDLE Register(KernelObject* object)
{
    std::lock_guard lock(g_handlesMutex);
    g_handles.insert(object);
    return object;
}

template <typename T> T* Lookup(HANDLE handle)
{
    std::lock_guard lock(g_handlesMutex);
    auto* object = static_cast<KernelObject*>(handle);
    if (!g_handles.count(object))
        return nullptr;
    return dynamic_cast<T*>(object);
}

const gd::device::DeviceFileSystem& Files()
{
    static const gd::device::DeviceFileSystem files(
        std::getenv(gd::device::kEnvRoot) ? std::getenv(gd::device::kEnvRoot) : "/nonexistent");
    return files;
}

gd::device::DeviceRegistry Registry()
{
    const char* root = std::getenv(gd::device::kEnvRoot);
    return gd::device::DeviceRegistry(QString::fromLocal8Bit(root ? root : "/nonexistent") + '/'
        + QString::fromLatin1(gd::device::kRegistryFileName));
}

BOOL Fail(DWORD error)
{
    t_lastError = error;
    return FALSE;
}

std::u16string_view Text(LPCWSTR s)
{
    return s ? std::u16string_view(s) : std::u16string_view();
}

// Keys: roots are their numbers, opened keys a small record with the full path.
struct KeyObject {
    QString path;
};
std::set<KeyObject*>& g_keys = *new std::set<KeyObject*>;

QString KeyPath(HKEY key)
{
    const auto value = reinterpret_cast<std::uintptr_t>(key);
    if (value >= 0x80000000u && value <= 0x80000002u)
        return gd::device::DeviceRegistry::RootName(static_cast<std::uint32_t>(value));
    std::lock_guard lock(g_handlesMutex);
    auto* k = reinterpret_cast<KeyObject*>(key);
    return g_keys.count(k) ? k->path : QString();
}

// The full path of a sub-key of an open key (or root), or why there is none.
LONG SubKeyPath(HKEY key, LPCWSTR subKey, QString& path)
{
    const QString base = KeyPath(key);
    if (base.isEmpty())
        return static_cast<LONG>(ERROR_INVALID_HANDLE);
    path = gd::device::DeviceRegistry::JoinKey(base, QString::fromStdU16String(std::u16string(Text(subKey))));
    return path.isEmpty() ? static_cast<LONG>(ERROR_INVALID_PARAMETER) : 0;
}

HKEY NewKey(const QString& path)
{
    auto* k = new KeyObject { path };
    std::lock_guard lock(g_handlesMutex);
    g_keys.insert(k);
    return reinterpret_cast<HKEY>(k);
}

void SignalEvent(EventObject* e)
{
    {
        std::lock_guard lock(e->mutex);
        e->signalled = true;
    }
    e->changed.notify_all();
}

void OnFeedLine(const std::string& line)
{
    if (line.rfind("event ", 0) != 0)
        return;
    const std::string systemEvent = line.substr(6);
    std::lock_guard lock(g_handlesMutex);
    auto [first, last] = g_systemEvents.equal_range(systemEvent);
    for (auto it = first; it != last; ++it) {
        auto named = g_namedEvents.find(it->second);
        if (named != g_namedEvents.end())
            SignalEvent(named->second);
    }
}

} // namespace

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

HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD, void*, DWORD disposition, DWORD attributes, HANDLE)
{
    gd::desktop::UniqueFd fd;
    if (const DWORD error = Files().OpenFile(Text(name), access, disposition, attributes, fd); error != 0) {
        t_lastError = error;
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

BOOL CloseHandle(HANDLE handle)
{
    std::unique_lock lock(g_handlesMutex);
    auto* object = static_cast<KernelObject*>(handle);
    if (!g_handles.count(object))
        return Fail(ERROR_INVALID_HANDLE);
    if (auto* e = dynamic_cast<EventObject*>(object); e && --e->openCount > 0)
        return TRUE;
    g_handles.erase(object);
    if (auto* e = dynamic_cast<EventObject*>(object); e && !e->name.empty())
        g_namedEvents.erase(e->name);
    lock.unlock();
    delete object;
    return TRUE;
}

BOOL DeleteFileW(LPCWSTR name)
{
    const DWORD error = Files().DeleteFile(Text(name));
    return error ? Fail(error) : TRUE;
}

DWORD GetFileAttributesW(LPCWSTR name)
{
    DWORD attributes = INVALID_FILE_ATTRIBUTES;
    if (const DWORD error = Files().GetAttributes(Text(name), attributes); error != 0) {
        t_lastError = error;
        return INVALID_FILE_ATTRIBUTES;
    }
    return attributes;
}

BOOL SetFileAttributesW(LPCWSTR name, DWORD attributes)
{
    const DWORD error = Files().SetAttributes(Text(name), attributes);
    return error ? Fail(error) : TRUE;
}

BOOL CreateDirectoryW(LPCWSTR name, void*)
{
    const DWORD error = Files().CreateDirectory(Text(name));
    return error ? Fail(error) : TRUE;
}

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
    const bool existed = registry.KeyExists(path) == 0;
    if (!existed)
        if (const DWORD error = registry.CreateKey(path); error != 0)
            return static_cast<LONG>(error);
    if (disposition)
        *disposition = existed ? 2 : 1; // opened existing / created new
    *result = NewKey(path);
    return 0;
}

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
    const auto value = reinterpret_cast<std::uintptr_t>(key);
    if (value >= 0x80000000u && value <= 0x80000002u)
        return 0;
    std::unique_lock lock(g_handlesMutex);
    auto* k = reinterpret_cast<KeyObject*>(key);
    if (!g_keys.erase(k))
        return static_cast<LONG>(ERROR_INVALID_HANDLE);
    lock.unlock();
    delete k;
    return 0;
}

HANDLE CreateEventW(void*, BOOL manualReset, BOOL initialState, LPCWSTR name)
{
    std::lock_guard lock(g_handlesMutex);
    const std::u16string eventName(Text(name));
    if (!eventName.empty()) {
        auto it = g_namedEvents.find(eventName);
        if (it != g_namedEvents.end()) {
            ++it->second->openCount;
            t_lastError = ERROR_ALREADY_EXISTS;
            return it->second;
        }
    }
    auto* e = new EventObject;
    e->manualReset = manualReset != FALSE;
    e->signalled = initialState != FALSE;
    e->name = eventName;
    g_handles.insert(e);
    if (!eventName.empty())
        g_namedEvents[eventName] = e;
    t_lastError = 0;
    return e;
}

BOOL SetEvent(HANDLE handle)
{
    EventObject* e = Lookup<EventObject>(handle);
    if (!e)
        return Fail(ERROR_INVALID_HANDLE);
    SignalEvent(e);
    return TRUE;
}

BOOL ResetEvent(HANDLE handle)
{
    EventObject* e = Lookup<EventObject>(handle);
    if (!e)
        return Fail(ERROR_INVALID_HANDLE);
    std::lock_guard lock(e->mutex);
    e->signalled = false;
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    EventObject* e = Lookup<EventObject>(handle);
    if (!e) {
        t_lastError = ERROR_INVALID_HANDLE;
        return WAIT_FAILED;
    }
    std::unique_lock lock(e->mutex);
    const auto ready = [e] { return e->signalled; };
    if (milliseconds == INFINITE)
        e->changed.wait(lock, ready);
    else if (!e->changed.wait_for(lock, std::chrono::milliseconds(milliseconds), ready))
        return WAIT_TIMEOUT;
    if (!e->manualReset)
        e->signalled = false;
    return WAIT_OBJECT_0;
}

BOOL CeRunAppAtEvent(LPCWSTR app, LONG event)
{
    static const std::u16string prefix = u"\\\\.\\Notifications\\NamedEvents\\";
    const std::u16string target(Text(app));
    if (target.rfind(prefix, 0) != 0 || target.size() == prefix.size())
        return Fail(ERROR_INVALID_PARAMETER);
    const std::u16string eventName = target.substr(prefix.size());
    std::lock_guard lock(g_handlesMutex);
    for (auto it = g_systemEvents.begin(); it != g_systemEvents.end();)
        it = it->second == eventName ? g_systemEvents.erase(it) : std::next(it);
    if (event == NOTIFICATION_EVENT_NONE)
        return TRUE;
    const char* systemEvent = event == NOTIFICATION_EVENT_NET_DISCONNECT ? "NET_DISCONNECTED"
        : event == NOTIFICATION_EVENT_SYNC_END                           ? "SYNC_END"
                                                                         : nullptr;
    if (!systemEvent)
        return Fail(ERROR_INVALID_PARAMETER);
    g_systemEvents.emplace(systemEvent, eventName);
    if (g_feedFd < 0 && gd::device::OpenFeed("subscribe", OnFeedLine, g_feedFd) < 0)
        return Fail(ERROR_NOT_CONNECTED);
    return TRUE;
}

HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD)
{
    if (!(flags & TH32CS_SNAPPROCESS)) {
        t_lastError = ERROR_INVALID_PARAMETER;
        return INVALID_HANDLE_VALUE;
    }
    const std::string answer = gd::device::ControlCommand("ps");
    if (answer.rfind("ok", 0) != 0) {
        t_lastError = ERROR_NOT_ENOUGH_MEMORY; // what a device says when it cannot take a snapshot
        return INVALID_HANDLE_VALUE;
    }
    auto* snapshot = new SnapshotObject;
    for (const QString& item : QString::fromStdString(answer.substr(2)).split(' ', Qt::SkipEmptyParts)) {
        const qsizetype colon = item.indexOf(':');
        if (colon > 0)
            snapshot->processes.emplace_back(item.left(colon).toUInt(), item.mid(colon + 1));
    }
    return Register(snapshot);
}

static BOOL NextProcess(HANDLE handle, PROCESSENTRY32W* entry, bool first)
{
    SnapshotObject* snapshot = Lookup<SnapshotObject>(handle);
    if (!snapshot || !entry || entry->dwSize < sizeof(PROCESSENTRY32W))
        return Fail(snapshot ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    if (first)
        snapshot->next = 0;
    if (snapshot->next >= snapshot->processes.size())
        return Fail(ERROR_NO_MORE_ITEMS);
    const auto& [pid, name] = snapshot->processes[snapshot->next++];
    PROCESSENTRY32W e {};
    e.dwSize = sizeof e;
    e.th32ProcessID = pid;
    e.cntThreads = 1;
    const std::u16string exe = name.left(259).toStdU16String();
    std::memcpy(e.szExeFile, exe.data(), exe.size() * sizeof(WCHAR));
    *entry = e;
    return TRUE;
}

BOOL Process32FirstW(HANDLE snapshot, PROCESSENTRY32W* entry)
{
    return NextProcess(snapshot, entry, true);
}
BOOL Process32NextW(HANDLE snapshot, PROCESSENTRY32W* entry)
{
    return NextProcess(snapshot, entry, false);
}
BOOL CloseToolhelp32Snapshot(HANDLE snapshot)
{
    return CloseHandle(snapshot);
}
