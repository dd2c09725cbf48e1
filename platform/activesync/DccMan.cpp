// libdccman.so: the connection manager's in-process server (see DccMan.h).

#include "DccMan.h"
#include "Rapi.h"
#include "RapiMessages.h"
#include "WireSocket.h"

#include "Diagnostics.h"
#include "Registry.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

using namespace gd::activesync;

namespace {

// Wait between connection attempts when the device does not answer. After a refused handshake,
// Watch waits four times as long, 1000 ms.
constexpr int kRetryMs = 250;
// Upper bound on one handshake. Watch uses the call timeout instead when it is smaller, so a
// timeout of 500 ms gives 500 and the default 10000 gives 2000.
constexpr int kHandshakeTimeoutMs = 2000;
// Only one sink can be advised at a time, so Advise always hands out this value and Unadvise
// accepts no other.
constexpr DWORD kCookie = 1;
// The most a device's type or OEM text may store: what the program's settings read (a text of
// 259 characters, a buffer of 260 with its terminator).
constexpr qsizetype kMaxIdentityChars = 259;

// One event per sink method. The address queued with each event is used only by IpAddr and is 0
// for the rest.
enum class Event { Listen, Answered, IpAddr, Active, Disconnection, Inactive, Terminated, Error };

// One object serves both interfaces and shares one reference count. The watcher thread started by
// Advise produces events into m_events. The thread that called Advise consumes them in
// DispatchNotifications, woken through the eventfd counter.
class DccManager final : public IDccMan, public IDccManEvents {
public:
    // The counter is non-blocking, so the draining reads in DispatchNotifications and StopWatching
    // return at once when it is already zero. If eventfd fails, the descriptor is invalid and
    // Advise returns E_FAIL.
    DccManager()
        : m_eventFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
    {
    }

    // IUnknown is answered with the IDccMan pointer. Each successful query adds a reference that
    // the caller must Release.
    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IDccMan)
            *object = static_cast<IDccMan*>(this);
        else if (iid == IID_IDccManEvents)
            *object = static_cast<IDccManEvents*>(this);
        else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_refs; }
    // The last Release stops and joins the watcher before deleting, so the thread never runs on a
    // freed object.
    ULONG Release() override
    {
        const ULONG left = --m_refs;
        if (left == 0) {
            StopWatching();
            delete this;
        }
        return left;
    }

    // The sink is referenced and stored, the owner thread recorded, and Listen queued before the
    // watcher starts, so OnLogListen is the first notification delivered.
    HRESULT Advise(IDccManSink* sink, DWORD* cookie) override
    {
        if (!sink || !cookie)
            return E_POINTER;
        // A second Advise while a sink is held is refused. Unadvise clears m_sink and allows a new
        // one.
        if (m_sink)
            return CONNECT_E_ADVISELIMIT;
        if (!m_eventFd.valid())
            return E_FAIL;
        sink->AddRef();
        m_sink = sink;
        m_owner = std::this_thread::get_id();
        // Written without the mutex because no watcher runs here: StopWatching joins it before
        // clearing m_sink. Resetting the flag lets the manager be advised again after Unadvise.
        m_stop = false;
        Queue(Event::Listen);
        m_watcher = std::thread([this] { Watch(); });
        *cookie = kCookie;
        return S_OK;
    }

    // Stops the watcher, closes the link and drops every notification not yet dispatched, then
    // releases the sink.
    HRESULT Unadvise(DWORD cookie) override
    {
        if (cookie != kCookie || !m_sink)
            return CONNECT_E_NOCONNECTION;
        StopWatching();
        return S_OK;
    }

    HRESULT ShowCommSettings() override { return E_NOTIMPL; }
    HRESULT AutoconnectEnable() override { return E_NOTIMPL; }
    HRESULT AutoconnectDisable() override { return E_NOTIMPL; }
    HRESULT ConnectNow() override { return E_NOTIMPL; }
    HRESULT DisconnectNow() override { return E_NOTIMPL; }
    HRESULT SetIconDataTransferring() override { return E_NOTIMPL; }
    HRESULT SetIconNoDataTransferring() override { return E_NOTIMPL; }
    HRESULT SetIconError(int) override { return E_NOTIMPL; }

    // Returns -1 while no sink is advised, so a caller does not watch a descriptor nothing will
    // dispatch.
    int NotificationFd() override { return m_sink ? m_eventFd.get() : -1; }

    // The counter is drained before the queue is taken. An event queued between the two steps
    // bumps the counter again and leaves the descriptor readable; the other order could leave a
    // queued event with no wake-up.
    HRESULT DispatchNotifications() override
    {
        if (!m_sink)
            return S_FALSE;
        if (std::this_thread::get_id() != m_owner)
            return RPC_E_WRONG_THREAD;
        // With a zero counter the non-blocking read fails with EAGAIN, which is ignored; the queue
        // is what holds the events.
        std::uint64_t counter = 0;
        (void)!::read(m_eventFd.get(), &counter, sizeof counter);
        std::deque<std::pair<Event, DWORD>> events;
        {
            std::lock_guard lock(m_mutex);
            // Swapping under the lock lets the sinks be called without the mutex held, so the
            // watcher keeps queuing meanwhile.
            events.swap(m_events);
        }
        AddRef(); // a sink may Unadvise or Release us while we call it
        for (const auto& [event, address] : events) {
            // Read afresh for each event. A sink that called Unadvise during the previous call has
            // cleared m_sink, and the remaining events are dropped.
            IDccManSink* sink = m_sink;
            if (!sink)
                break;
            switch (event) {
            case Event::Listen:
                sink->OnLogListen();
                break;
            case Event::Answered:
                sink->OnLogAnswered();
                break;
            case Event::IpAddr:
                sink->OnLogIpAddr(address);
                break;
            case Event::Active:
                sink->OnLogActive();
                break;
            case Event::Disconnection:
                sink->OnLogDisconnection();
                break;
            case Event::Inactive:
                sink->OnLogInactive();
                break;
            case Event::Terminated:
                sink->OnLogTerminated();
                break;
            case Event::Error:
                sink->OnLogError();
                break;
            }
        }
        // May delete this object; nothing after it touches members.
        Release();
        return S_OK;
    }

private:
    ~DccManager() = default;

    // Order matters here. The stop flag is set under the mutex and the condition woken so Pause
    // returns. The join comes before the link is closed, so the watcher never uses m_link
    // concurrently. Events and the counter are cleared after the join, so nothing the watcher
    // queued survives, and the sink goes last. The join waits until the watcher next checks the
    // flag, which can be after its current wait on the link. This also runs from the last Release,
    // when there may be no sink.
    void StopWatching()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_watcher.joinable())
            m_watcher.join();
        m_link.Close(true);
        {
            std::lock_guard lock(m_mutex);
            m_events.clear();
        }
        std::uint64_t counter = 0;
        (void)!::read(m_eventFd.get(), &counter, sizeof counter);
        if (IDccManSink* sink = std::exchange(m_sink, nullptr))
            sink->Release();
    }

    // Appends under the lock, then adds one to the eventfd counter outside it. Only the counter
    // being nonzero matters, not its value.
    void Queue(Event event, DWORD address = 0)
    {
        {
            std::lock_guard lock(m_mutex);
            m_events.emplace_back(event, address);
        }
        const std::uint64_t one = 1;
        (void)!::write(m_eventFd.get(), &one, sizeof one);
    }

    // Sleeps up to ms; true when told to stop.
    bool Pause(int ms)
    {
        // The predicate catches a stop set before the wait starts and ignores spurious wake-ups;
        // StopWatching's notify_all ends the wait early.
        std::unique_lock lock(m_mutex);
        return m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stop; });
    }

    bool Stopping()
    {
        std::lock_guard lock(m_mutex);
        return m_stop;
    }

    // Returns the IPv4 address as stored in sin_addr, still in network byte order. Returns 0 when
    // getpeername fails or the link is not IPv4.
    DWORD PeerAddress()
    {
        sockaddr_storage peer {};
        socklen_t length = sizeof peer;
        if (::getpeername(m_link.NativeSocket(), reinterpret_cast<sockaddr*>(&peer), &length) != 0
            || peer.ss_family != AF_INET)
            return 0;
        sockaddr_in v4 {};
        // Copied rather than cast, so the storage is read as sockaddr_in without aliasing the
        // larger struct.
        std::memcpy(&v4, &peer, sizeof v4);
        return v4.sin_addr.s_addr;
    }

    // What the device says of itself, as the settings can hold it: a device may send texts of
    // any length (up to a frame's size), and the user's hive is no place for megabytes.
    static QString StorableText(const char* name, const std::u16string& text)
    {
        // Counts UTF-16 units, not characters. A 300-unit text is cut to 259 units, or to 258 when
        // the 259th unit is the high half of a surrogate pair.
        QString stored = QString::fromStdU16String(text);
        if (stored.size() <= kMaxIdentityChars)
            return stored;
        qsizetype cut = kMaxIdentityChars;
        if (stored[cut - 1].isHighSurrogate())
            --cut; // never half a character
        gd::desktop::Diagnose(1,
            QStringLiteral("The device's %1 has %2 characters; the first %3 are kept")
                .arg(QLatin1String(name))
                .arg(stored.size())
                .arg(cut));
        stored.truncate(cut);
        return stored;
    }

    // Runs on the watcher thread before Active is queued, so a sink handling OnLogActive finds
    // both values already written under the current user's key.
    static void RecordDevice(const DeviceIdentity& identity)
    {
        using namespace gd::desktop;
        const QString key = QStringLiteral("Software\\Microsoft\\Windows CE Services");
        RegSetValue(RegRoot::CurrentUser, key,
            RegValue::FromString(QStringLiteral("DeviceType"), StorableText("DeviceType", identity.deviceType)));
        RegSetValue(RegRoot::CurrentUser, key,
            RegValue::FromString(QStringLiteral("DeviceOemInfo"), StorableText("DeviceOemInfo", identity.oemInfo)));
    }

    // Loops until stopped, in two states. Without a link, it tries to connect and queues the
    // outcome. With a link, it waits for a frame the device sends unasked, and pings when the link
    // stays quiet.
    void Watch()
    {
        const Endpoint endpoint = DeviceEndpointFromEnvironment();
        const int timeout = RapiCallTimeoutMs();
        while (!Stopping()) {
            if (!m_link.IsConnected()) {
                const int handshake = timeout < kHandshakeTimeoutMs ? timeout : kHandshakeTimeoutMs;
                const CallStatus status = m_link.Connect(endpoint, handshake, u"connection manager");
                // Success queues Answered, IpAddr and Active in that order, with the device values
                // recorded just before Active.
                if (status == CallStatus::Ok) {
                    Queue(Event::Answered);
                    Queue(Event::IpAddr, PeerAddress());
                    RecordDevice(m_link.Identity());
                    Queue(Event::Active);
                } else if (status == CallStatus::Refused) {
                    Queue(Event::Answered);
                    Queue(Event::Error);
                    if (Pause(4 * kRetryMs))
                        return;
                } else if (Pause(kRetryMs)) {
                    return;
                }
                continue;
            }
            Frame frame;
            const CallStatus status = m_link.WaitUnsolicited(frame, kPingIntervalMs);
            // A Goodbye the device sent of its own accord closes the link and reports Terminated
            // then Inactive; the loop then starts connecting again.
            if (status == CallStatus::Ok && frame.op == Op::Goodbye && !frame.IsReply()) {
                m_link.Close(false);
                Queue(Event::Terminated);
                Queue(Event::Inactive);
                continue;
            }
            bool lost = status == CallStatus::LinkLost || status == CallStatus::NotConnected;
            // A quiet link is tested with a ping bounded by the call timeout, and any answer other
            // than Ok counts as lost. Other statuses, such as an unsolicited frame other than
            // Goodbye, leave the link up.
            if (status == CallStatus::Timeout) {
                std::vector<std::uint8_t> reply;
                lost = m_link.Call(PingRequest::kOp, EncodePayload(PingRequest {}), reply, timeout) != CallStatus::Ok;
            }
            if (lost) {
                m_link.Close(false);
                Queue(Event::Disconnection);
                Queue(Event::Inactive);
            }
        }
    }

    // Starts at one for the creator; GdComCreateInstance drops that reference after QueryInterface
    // adds the caller's.
    std::atomic<ULONG> m_refs { 1 };
    gd::desktop::UniqueFd m_eventFd;
    // Read and written only by Advise, Unadvise, DispatchNotifications and StopWatching; the
    // watcher never touches it.
    IDccManSink* m_sink = nullptr;
    std::thread::id m_owner;
    std::thread m_watcher;
    // Used by the watcher while it runs; StopWatching closes it only after the join.
    RapiConnection m_link;
    std::mutex m_mutex; // guards m_events and m_stop
    std::condition_variable m_wake;
    std::deque<std::pair<Event, DWORD>> m_events;
    bool m_stop = false;
};

} // namespace

// On success the count goes from 1 to 2 in QueryInterface and back to 1, held by the caller. On an
// unknown iid QueryInterface adds none, so Release takes the count to 0 and deletes the manager,
// and *object stays null.
extern "C" __attribute__((visibility("default"))) HRESULT GdComCreateInstance(
    const GUID& clsid, const GUID& iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (!(clsid == CLSID_DccMan))
        return CLASS_E_CLASSNOTAVAILABLE;
    auto* manager = new DccManager;
    const HRESULT hr = manager->QueryInterface(iid, object);
    manager->Release();
    return hr;
}
