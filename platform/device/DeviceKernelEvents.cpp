// Named events, and the system events (DeviceOS.h, CeRunAppAtEvent) that the emulator's feed
// signals, for device code.

#include "DeviceControl.h"
#include "DeviceKernel.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <string>

using namespace gd::device::kernel;

namespace {

// openCount counts the CreateEventW calls that returned this object and have not yet been matched
// by a CloseHandle.
struct EventObject final : KernelObject {
    std::mutex mutex;
    std::condition_variable changed;
    bool manualReset = false;
    bool signalled = false;
    std::u16string name;
    int openCount = 1;

    // Under HandlesMutex(): the last close also frees the name.
    bool LastClose() override;
};

// Process-wide and never destroyed: the event feed's thread may still deliver while the
// process exits. Guarded by HandlesMutex().
std::map<std::u16string, EventObject*>& g_namedEvents = *new std::map<std::u16string, EventObject*>;
// system event name -> event name
std::multimap<std::string, std::u16string>& g_systemEvents = *new std::multimap<std::string, std::u16string>;
// Stays -1 until the first CeRunAppAtEvent registration opens the emulator's feed.
int g_feedFd = -1;

// Each CloseHandle takes one open away; only the last one removes the name, so a later
// CreateEventW with it makes a new event, and lets CloseHandle delete the object.
bool EventObject::LastClose()
{
    if (--openCount > 0)
        return false;
    if (!name.empty())
        g_namedEvents.erase(name);
    return true;
}

// Waiters are woken after the lock is released, so they do not wake only to block on it.
void SignalEvent(EventObject* e)
{
    {
        std::lock_guard lock(e->mutex);
        e->signalled = true;
    }
    e->changed.notify_all();
}

// A line such as "event SYNC_END" yields "SYNC_END", and other lines are ignored. HandlesMutex
// keeps the named events from being closed while they are signalled.
void OnFeedLine(const std::string& line)
{
    if (line.rfind("event ", 0) != 0)
        return;
    const std::string systemEvent = line.substr(6);
    std::lock_guard lock(HandlesMutex());
    auto [first, last] = g_systemEvents.equal_range(systemEvent);
    for (auto it = first; it != last; ++it) {
        auto named = g_namedEvents.find(it->second);
        if (named != g_namedEvents.end())
            SignalEvent(named->second);
    }
}

} // namespace

// An existing name returns the same object with ERROR_ALREADY_EXISTS, and this call's reset and
// initial state are ignored. Each returned handle still needs its own CloseHandle.
HANDLE CreateEventW(void*, BOOL manualReset, BOOL initialState, LPCWSTR name)
{
    std::lock_guard lock(HandlesMutex());
    const std::u16string eventName(Text(name));
    if (!eventName.empty()) {
        auto it = g_namedEvents.find(eventName);
        if (it != g_namedEvents.end()) {
            ++it->second->openCount;
            SetLastError(ERROR_ALREADY_EXISTS);
            return it->second;
        }
    }
    auto* e = new EventObject;
    e->manualReset = manualReset != FALSE;
    e->signalled = initialState != FALSE;
    e->name = eventName;
    RegisterLocked(e);
    if (!eventName.empty())
        g_namedEvents[eventName] = e;
    SetLastError(0);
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

// Lookup releases HandlesMutex before the wait, so a long wait does not hold up other handle
// calls.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    EventObject* e = Lookup<EventObject>(handle);
    if (!e) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    std::unique_lock lock(e->mutex);
    const auto ready = [e] { return e->signalled; };
    if (milliseconds == INFINITE)
        e->changed.wait(lock, ready);
    else if (!e->changed.wait_for(lock, std::chrono::milliseconds(milliseconds), ready))
        return WAIT_TIMEOUT;
    // Auto-reset: the waiter that wakes consumes the signal, so one SetEvent releases one waiter.
    if (!e->manualReset)
        e->signalled = false;
    return WAIT_OBJECT_0;
}

BOOL CeRunAppAtEvent(LPCWSTR app, LONG event)
{
    static const std::u16string prefix = u"\\\\.\\Notifications\\NamedEvents\\";
    const std::u16string target(Text(app));
    // The app string must be the prefix followed by a non-empty event name;
    // "\\.\Notifications\NamedEvents\Foo" gives "Foo".
    if (target.rfind(prefix, 0) != 0 || target.size() == prefix.size())
        return Fail(ERROR_INVALID_PARAMETER);
    const std::u16string eventName = target.substr(prefix.size());
    std::lock_guard lock(HandlesMutex());
    // Earlier registrations of the same name are dropped first, so each event name follows at most
    // one system event, and NOTIFICATION_EVENT_NONE only unregisters.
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
    // The feed is opened once, on the first registration, and OnFeedLine then serves every later
    // one.
    if (g_feedFd < 0 && gd::device::OpenFeed("subscribe", OnFeedLine, g_feedFd) < 0)
        return Fail(ERROR_NOT_CONNECTED);
    return TRUE;
}
