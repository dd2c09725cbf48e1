// The connection manager, reached through COM-lite, watching a real emulator.

#include "DccMan.h"
#include "Diagnostics.h"
#include "EmulatorFixture.h"
#include "RapiMessages.h"
#include "Registry.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"
#include "WireSocket.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

namespace {

// The bound for an event the test waits for; generous, so that the sanitizer build gets there.
constexpr int kEventBound = static_cast<int>(kConditionBound.count());

// Records each notification in order as a name, together with the thread that delivered it.
// Release only counts down and never deletes, because the object is a member of the fixture.
class RecordingSink final : public IDccManSink {
public:
    // Only IUnknown and IDccManSink are handed out, each as this object with one added reference.
    // Any other IID nulls the out pointer and returns E_NOINTERFACE.
    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        if (iid == IID_IUnknown || iid == IID_IDccManSink) {
            *object = static_cast<IDccManSink*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override { return --m_refs; } // lives on the test's stack
    HRESULT OnLogIpAddr(DWORD) override { return Note("IpAddr"); }
    HRESULT OnLogTerminated() override { return Note("Terminated"); }
    HRESULT OnLogActive() override { return Note("Active"); }
    HRESULT OnLogInactive() override { return Note("Inactive"); }
    HRESULT OnLogAnswered() override { return Note("Answered"); }
    HRESULT OnLogListen() override { return Note("Listen"); }
    HRESULT OnLogDisconnection() override { return Note("Disconnection"); }
    HRESULT OnLogError() override { return Note("Error"); }

    std::vector<std::string> events;
    std::vector<std::thread::id> threads;
    // Starts at 1 for the owner's own reference.
    ULONG m_refs = 1;

private:
    // Both vectors grow together, so events[i] and threads[i] describe the same callback.
    HRESULT Note(const char* name)
    {
        events.emplace_back(name);
        threads.push_back(std::this_thread::get_id());
        return S_OK;
    }
};

// A device of the test's own on loopback that introduces itself with the identity given and
// answers every later request with success: for identities the emulator would never give.
class ScriptedDevice {
public:
    explicit ScriptedDevice(gd::activesync::DeviceIdentity identity)
        : m_listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listener.get(), reinterpret_cast<sockaddr*>(&address), length) != 0
            || ::listen(m_listener.get(), 4) != 0
            || ::getsockname(m_listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        // The identity is moved into the lambda, so the serving thread owns its copy.
        m_thread = std::thread([this, identity = std::move(identity)] { Serve(identity); });
    }
    // Setting m_stop before the join matters: Serve checks the flag between polls of at most 50
    // ms, which bounds the join. A send already under way can still take up to its own 10 s
    // deadline.
    ~ScriptedDevice()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    std::string Endpoint() const { return "127.0.0.1:" + std::to_string(m_port); }

private:
    // Accepts one link at a time and answers each frame with the same request id and op, marked as
    // a reply. Hello gets a HelloReply carrying the scripted identity, and every other op gets a
    // default StatusReply. A receive timeout loops back to check m_stop. Any other receive or send
    // failure drops the link and returns to accepting.
    void Serve(const gd::activesync::DeviceIdentity& identity)
    {
        using namespace gd::activesync;
        while (!m_stop) {
            pollfd p { m_listener.get(), POLLIN, 0 };
            if (::poll(&p, 1, 50) <= 0)
                continue;
            // If accept4 fails, the fd is invalid, the inner loop is skipped and the outer loop
            // polls again.
            const gd::desktop::UniqueFd link(::accept4(m_listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
            while (link.valid() && !m_stop) {
                Frame frame;
                const IoStatus status = ReceiveFrame(link.get(), frame, Clock::now() + std::chrono::milliseconds(50));
                if (status == IoStatus::Timeout)
                    continue;
                if (status != IoStatus::Ok)
                    break;
                Frame reply { frame.requestId, frame.op, kFlagReply, {} };
                reply.payload = frame.op == Op::Hello ? EncodePayload(HelloReply { 0, kProtocolVersion, identity })
                                                      : EncodePayload(StatusReply {});
                if (SendFrame(link.get(), reply, Clock::now() + std::chrono::seconds(10)) != IoStatus::Ok)
                    break;
            }
        }
    }

    gd::desktop::UniqueFd m_listener;
    std::uint16_t m_port = 0;
    // The flag is atomic because the test thread writes it and the serving thread reads it.
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
};

class ConnectionManager : public ::testing::Test {
protected:
    // The DccMan in-process server is registered at the emulator's library path before COM creates
    // it. ASSERT_GE accepts any success code, including the one returned when COM is already
    // initialised on this thread.
    void SetUp() override
    {
        gd::desktop::ComRegisterInprocServer(CLSID_DccMan, EmulatorProcess::DccManLibraryPath());
        ASSERT_GE(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), 0);
        ASSERT_EQ(CoCreateInstance(
                      CLSID_DccMan, nullptr, CLSCTX_INPROC_SERVER, IID_IDccMan, reinterpret_cast<void**>(&m_manager)),
            S_OK);
        ASSERT_EQ(m_manager->QueryInterface(IID_IDccManEvents, reinterpret_cast<void**>(&m_events)), S_OK);
    }
    // Unadvises with m_cookie, which stays 0 when Advise never ran, then releases both interfaces.
    // CoUninitialize runs in every case to balance the CoInitializeEx in SetUp.
    void TearDown() override
    {
        if (m_manager) {
            m_manager->Unadvise(m_cookie);
            m_events->Release();
            m_manager->Release();
        }
        CoUninitialize();
    }
    // Registers m_sink as the one sink and keeps the cookie for Unadvise in TearDown.
    void Advise() { ASSERT_EQ(m_manager->Advise(&m_sink, &m_cookie), S_OK); }

    // Runs this thread's "event loop" until the sink saw `event` (counting from `from`).
    bool WaitFor(const std::string& event, int timeoutMs, std::size_t from = 0)
    {
        // Events already recorded from `from` onwards count at once. Otherwise the loop polls the
        // notification fd for the time left and dispatches, which calls the sink on this thread.
        // For example, with a 600 ms limit and 450 ms gone, the next poll waits at most 150 ms.
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            for (std::size_t i = from; i < m_sink.events.size(); ++i)
                if (m_sink.events[i] == event)
                    return true;
            const qint64 left = timeoutMs - timer.elapsed();
            if (left <= 0)
                return false;
            pollfd p { m_events->NotificationFd(), POLLIN, 0 };
            if (::poll(&p, 1, static_cast<int>(left)) > 0)
                m_events->DispatchNotifications();
        }
    }
    // The events after `from`, in order.
    std::vector<std::string> Since(std::size_t from) const
    {
        // `from` must not exceed the number of events recorded.
        return { m_sink.events.begin() + static_cast<std::ptrdiff_t>(from), m_sink.events.end() };
    }

    ScopedTestHome m_home;
    EmulatorProcess m_emu;
    RecordingSink m_sink;
    IDccMan* m_manager = nullptr;
    IDccManEvents* m_events = nullptr;
    DWORD m_cookie = 0;
};

TEST_F(ConnectionManager, ReportsActiveAndRecordsTheDevice)
{
    ASSERT_TRUE(m_emu.Start());
    QElapsedTimer sinceStart;
    sinceStart.start();
    m_emu.UseAsDevice(1000);
    Advise();
    ASSERT_TRUE(WaitFor("Active", kEventBound));
    // Active has to arrive within 2 s of the emulator's start, and the full sequence must be
    // exactly Listen, Answered, IpAddr, Active.
    EXPECT_LT(sinceStart.elapsed(), 2000);
    EXPECT_EQ(Since(0), (std::vector<std::string> { "Listen", "Answered", "IpAddr", "Active" }));
    const auto type = gd::desktop::RegQueryValue(
        gd::desktop::RegRoot::CurrentUser, "Software\\Microsoft\\Windows CE Services", "DeviceType");
    ASSERT_TRUE(type.has_value());
    // The stored DeviceType is compared byte for byte with a string value built from "PocketPC".
    EXPECT_EQ(type->data, gd::desktop::RegValue::FromString("", "PocketPC").data);
    EXPECT_TRUE(gd::desktop::RegQueryValue(
        gd::desktop::RegRoot::CurrentUser, "Software\\Microsoft\\Windows CE Services", "DeviceOemInfo")
                    .has_value());
    // Notifications are only dispatched inside WaitFor, so each recorded thread must be the test's
    // own.
    for (const std::thread::id id : m_sink.threads)
        EXPECT_EQ(id, std::this_thread::get_id()) << "the sink is called only on the advising thread";
}

// What a device says of itself goes into the user's hive; two million characters of OEM text
// must not. The stored texts are cut to what the settings can read.
TEST_F(ConnectionManager, AnOversizedDeviceIdentityIsCutBeforeItIsStored)
{
    gd::activesync::DeviceIdentity identity;
    // "PocketPC" plus 5000 characters gives 5008, the length the expected log line reports.
    identity.deviceType = u"PocketPC" + std::u16string(5000, u'p');
    identity.oemInfo = std::u16string(2000000, u'o');
    ScriptedDevice device(identity);
    // The vector is static so that the captureless lambda can reach it.
    static std::vector<QString> s_lines; // what the log would get (written before Active is queued)
    s_lines.clear();
    gd::desktop::SetDiagnosticSink([](int, const QString& text) { s_lines.push_back(text); });
    m_emu.UseAsDevice(1000); // for the variables' restoration
    ::setenv("GLIMMERDRIFT_DEVICE", device.Endpoint().c_str(), 1);
    Advise();
    ASSERT_TRUE(WaitFor("Active", kEventBound));
    for (const char* name : { "DeviceType", "DeviceOemInfo" }) {
        const auto stored = gd::desktop::RegQueryValue(
            gd::desktop::RegRoot::CurrentUser, "Software\\Microsoft\\Windows CE Services", name);
        ASSERT_TRUE(stored.has_value()) << name;
        // The value is stored as UTF-16 with a terminating null, so size/2 - 1 characters are
        // read. For example, 520 bytes give 259 characters.
        const std::u16string text(
            reinterpret_cast<const char16_t*>(stored->data.constData()), stored->data.size() / 2 - 1);
        // The stored text must hold between 200 and 259 characters and be the start of what the
        // device sent.
        EXPECT_LE(text.size(), 259u) << name;
        EXPECT_GE(text.size(), 200u) << name;
        const std::u16string& sent = std::string(name) == "DeviceType" ? identity.deviceType : identity.oemInfo;
        EXPECT_EQ(text, sent.substr(0, text.size())) << name;
    }
    // A hive under 4096 bytes shows that neither oversized text reached the file.
    EXPECT_LT(QFileInfo(gd::desktop::HivePath(gd::desktop::RegRoot::CurrentUser)).size(), 4096);
    // The diagnostic sink is removed before the comparison, so nothing logged later lands in
    // s_lines.
    gd::desktop::SetDiagnosticSink(nullptr);
    EXPECT_EQ(s_lines,
        (std::vector<QString> { "The device's DeviceType has 5008 characters; the first 259 are kept",
            "The device's DeviceOemInfo has 2000000 characters; the first 259 are kept" }));
}

TEST_F(ConnectionManager, CableOutGivesDisconnectionThenInactiveAndBackGivesActive)
{
    ASSERT_TRUE(m_emu.Start({ "--type", "smartphone" }));
    m_emu.UseAsDevice(1000);
    Advise();
    ASSERT_TRUE(WaitFor("Active", kEventBound));
    EXPECT_EQ(gd::desktop::RegQueryValue(
                  gd::desktop::RegRoot::CurrentUser, "Software\\Microsoft\\Windows CE Services", "DeviceType")
                  ->data,
        gd::desktop::RegValue::FromString("", "SmartPhone").data);
    // `mark` limits the later checks to events after the cable pull.
    std::size_t mark = m_sink.events.size();
    ASSERT_EQ(m_emu.Control("cable pull"), "ok");
    ASSERT_TRUE(WaitFor("Inactive", kEventBound, mark));
    EXPECT_EQ(Since(mark), (std::vector<std::string> { "Disconnection", "Inactive" }));
    mark = m_sink.events.size();
    // For 600 ms with the cable out, Active must not arrive. The test stops at once if it does.
    ASSERT_FALSE(WaitFor("Active", 600, mark)) << "no device while the cable is out";
    ASSERT_EQ(m_emu.Control("cable plug"), "ok");
    ASSERT_TRUE(WaitFor("Active", kEventBound, mark));
}

TEST_F(ConnectionManager, GoodbyeGivesTerminatedAndKillGivesInactive)
{
    ASSERT_TRUE(m_emu.Start());
    m_emu.UseAsDevice(1000);
    Advise();
    ASSERT_TRUE(WaitFor("Active", kEventBound));
    std::size_t mark = m_sink.events.size();
    ASSERT_TRUE(m_emu.Stop());
    ASSERT_TRUE(WaitFor("Inactive", kEventBound, mark));
    // An orderly Stop must give Terminated then Inactive. The SIGKILL below must give
    // Disconnection then Inactive instead.
    EXPECT_EQ(Since(mark), (std::vector<std::string> { "Terminated", "Inactive" }));

    EmulatorProcess second;
    ASSERT_TRUE(second.Start());
    second.UseAsDevice(1000);
    // The manager read the endpoint when it was advised; advise anew for the second device.
    ASSERT_EQ(m_manager->Unadvise(m_cookie), S_OK);
    // The mark is taken after Unadvise, so only events from the new advise are checked.
    mark = m_sink.events.size();
    Advise();
    ASSERT_TRUE(WaitFor("Active", kEventBound, mark));
    mark = m_sink.events.size();
    ASSERT_TRUE(second.Signal(SIGKILL));
    ASSERT_TRUE(WaitFor("Inactive", kEventBound, mark));
    EXPECT_EQ(Since(mark), (std::vector<std::string> { "Disconnection", "Inactive" }));
}

TEST_F(ConnectionManager, FrozenDeviceCountsAsGone)
{
    ASSERT_TRUE(m_emu.Start());
    m_emu.UseAsDevice(800);
    Advise();
    ASSERT_TRUE(WaitFor("Active", kEventBound));
    const std::size_t mark = m_sink.events.size();
    ASSERT_TRUE(m_emu.Freeze());
    // EXPECT rather than ASSERT here lets Thaw still run when the wait fails.
    EXPECT_TRUE(WaitFor("Inactive", kEventBound, mark));
    ASSERT_TRUE(m_emu.Thaw());
}

TEST_F(ConnectionManager, DispatchRefusesOtherThreadsAndSecondSinks)
{
    m_emu.UseAsDevice(1000);
    ::setenv("GLIMMERDRIFT_DEVICE", "127.0.0.1:1", 1);
    Advise();
    RecordingSink other;
    DWORD cookie = 0;
    // A second Advise on the same manager is refused with CONNECT_E_ADVISELIMIT.
    EXPECT_EQ(m_manager->Advise(&other, &cookie), CONNECT_E_ADVISELIMIT);
    HRESULT fromOtherThread = S_OK;
    // The thread is joined before its result is read. Dispatch from any thread other than the
    // advising one returns RPC_E_WRONG_THREAD.
    std::thread([&] { fromOtherThread = m_events->DispatchNotifications(); }).join();
    EXPECT_EQ(fromOtherThread, RPC_E_WRONG_THREAD);
    EXPECT_TRUE(WaitFor("Listen", kEventBound));
    // A cookie that Advise never returned gives CONNECT_E_NOCONNECTION.
    EXPECT_EQ(m_manager->Unadvise(99), CONNECT_E_NOCONNECTION);
}

} // namespace
