// The Smartphone link of the device session over real sockets: the server on a free port, a
// client the test drives by hand where the case needs misbehaviour, and the real client
// program GlimmerdriftSP run against a real emulated Smartphone.

#include "DeviceSessionFixture.h"

#include "CaseName.h"
#include "CompressedPicture.h"
#include "DeviceProgram.h"
#include "RegistrySettings.h"
#include "SettingsTable.h"
#include "TcpQueues.h"

#include <QFile>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <future>
#include <string>

namespace {

using namespace std::chrono_literals;
using gd::desktop::UniqueFd;

// A socket address of a numeric host and port.
sockaddr_storage Address(const std::string& host, std::uint16_t port, socklen_t& length)
{
    sockaddr_storage address {};
    auto& v4 = reinterpret_cast<sockaddr_in&>(address);
    auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
    if (::inet_pton(AF_INET, host.c_str(), &v4.sin_addr) == 1) {
        v4.sin_family = AF_INET;
        v4.sin_port = htons(port);
        length = sizeof v4;
    } else if (::inet_pton(AF_INET6, host.c_str(), &v6.sin6_addr) == 1) {
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(port);
        length = sizeof v6;
    } else {
        length = 0;
    }
    return address;
}

// A socket listening on the host and port (0: any free one); IPv6 sockets take IPv6 only.
UniqueFd Listener(const std::string& host, std::uint16_t port)
{
    socklen_t length = 0;
    const sockaddr_storage address = Address(host, port, length);
    UniqueFd fd(::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const int on = 1;
    if (address.ss_family == AF_INET6)
        ::setsockopt(fd.get(), IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    if (!fd.valid() || ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0
        || ::listen(fd.get(), 5) != 0)
        return {};
    return fd;
}

std::uint16_t PortOf(int fd)
{
    sockaddr_storage address {};
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6&>(address).sin6_port
                                               : reinterpret_cast<const sockaddr_in&>(address).sin_port);
}

bool HasIpv6Loopback()
{
    return Listener("::1", 0).valid();
}

// A port that nothing listens on, on either family's any-address.
std::uint16_t FreePort()
{
    for (int tries = 0; tries < 20; ++tries) {
        const UniqueFd v4 = Listener("0.0.0.0", 0);
        const std::uint16_t port = v4.valid() ? PortOf(v4.get()) : 0;
        if (port != 0 && (!HasIpv6Loopback() || Listener("::", port).valid()))
            return port;
    }
    return 0;
}

// The first IPv4 address of an interface that is up and not loopback; empty when none.
std::string NonLoopbackAddress()
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return {};
    std::string found;
    for (const ifaddrs* a = list; a && found.empty(); a = a->ifa_next) {
        if (a->ifa_addr && a->ifa_addr->sa_family == AF_INET && (a->ifa_flags & IFF_UP)
            && !(a->ifa_flags & IFF_LOOPBACK)) {
            char text[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text);
            found = text;
        }
    }
    ::freeifaddrs(list);
    return found;
}

std::string Word(std::uint32_t value)
{
    const char bytes[4] = { static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
        static_cast<char>(value >> 24) };
    return std::string(bytes, 4);
}

// A client of the session's server that the test drives by hand, from any one thread.
class FakeClient {
public:
    // Connects to the port on `host`, from `source` when given (an address of this machine).
    FakeClient(const std::string& host, std::uint16_t port, const std::string& source = {})
    {
        socklen_t length = 0;
        const sockaddr_storage address = Address(host, port, length);
        m_fd.reset(::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (!source.empty()) {
            socklen_t sourceLength = 0;
            const sockaddr_storage from = Address(source, 0, sourceLength);
            if (::bind(m_fd.get(), reinterpret_cast<const sockaddr*>(&from), sourceLength) != 0)
                m_fd.reset();
        }
        if (m_fd.valid() && ::connect(m_fd.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0)
            m_fd.reset();
    }
    bool Connected() const { return m_fd.valid(); }

    // Exactly `count` bytes, or what came before the server closed or the bound passed.
    std::string Read(std::size_t count) const
    {
        std::string data;
        const auto deadline = std::chrono::steady_clock::now() + kConditionBound;
        while (data.size() < count && std::chrono::steady_clock::now() < deadline) {
            pollfd p { m_fd.get(), POLLIN, 0 };
            if (::poll(&p, 1, 50) != 1)
                continue;
            char chunk[64];
            const ssize_t n = ::recv(m_fd.get(), chunk, std::min(sizeof chunk, count - data.size()), 0);
            if (n <= 0)
                break;
            data.append(chunk, static_cast<std::size_t>(n));
        }
        return data;
    }
    bool Send(const std::string& bytes) const
    {
        return ::send(m_fd.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // The server closed or shut down the connection, within `bound`.
    bool ClosedByServer(std::chrono::milliseconds bound = kConditionBound) const
    {
        pollfd p { m_fd.get(), POLLIN, 0 };
        if (::poll(&p, 1, static_cast<int>(bound.count())) != 1)
            return false;
        char byte = 0;
        return ::recv(m_fd.get(), &byte, 1, MSG_PEEK) <= 0;
    }
    // The server has read everything sent to it: the receive queue of its end of this IPv4
    // connection (/proc/net/tcp) is empty.
    bool ReadByServer() const
    {
        sockaddr_in self {};
        socklen_t length = sizeof self;
        ::getsockname(m_fd.get(), reinterpret_cast<sockaddr*>(&self), &length);
        sockaddr_in peer {};
        length = sizeof peer;
        ::getpeername(m_fd.get(), reinterpret_cast<sockaddr*>(&peer), &length);
        return WaitUntil(
            [&] { return TcpUnreadBytes(ntohs(peer.sin_port), ntohs(self.sin_port)) == std::size_t { 0 }; });
    }
    void Close() { m_fd.reset(); }
    int Fd() const { return m_fd.get(); }

private:
    UniqueFd m_fd;
};

class SocketLinkTest : public DeviceSessionTest {
protected:
    void SetUp() override
    {
        DeviceSessionTest::SetUp();
        m_nPort = FreePort();
        ASSERT_NE(m_nPort, 0);
        SetEnv("GLIMMERDRIFT_SP_PORT", std::to_string(m_nPort));
        SetEnv("GLIMMERDRIFT_SP_ACCEPT_MS", "20000"); // tests of a missing client shorten it
        SetEnv("GLIMMERDRIFT_DEVICE_TIMEOUT_MS", "2000");
    }
    void TearDown() override
    {
        DeviceSessionTest::TearDown();
        for (const char* name : { "GLIMMERDRIFT_SP_PORT", "GLIMMERDRIFT_SP_ACCEPT_MS", "GLIMMERDRIFT_DEVICE_TIMEOUT_MS",
                 "GLIMMERDRIFT_SP_WAIT_MS", "GLIMMERDRIFT_DEVICE_PEER" })
            ::unsetenv(name);
    }
    static void SetEnv(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }

    // A session without a device: the link's operations are called directly.
    CPPCConnector& Session(ISessionUI* pUI)
    {
        m_pConnector = std::make_unique<CPPCConnector>(pUI);
        return *m_pConnector;
    }
    // A session whose server has accepted a hand-driven client on 127.0.0.1.
    std::unique_ptr<FakeClient> ConnectedClient(CPPCConnector& session)
    {
        EXPECT_TRUE(session.InitSocketServer());
        auto client = std::make_unique<FakeClient>("127.0.0.1", m_nPort);
        EXPECT_TRUE(client->Connected());
        EXPECT_TRUE(session.AcceptClient()) << Log().toStdString();
        return client;
    }

    // IsClientOutdated while the client answers "GET_VERSION" with `script`.
    bool AskVersion(CPPCConnector& session, const std::function<void()>& script)
    {
        auto outdated = std::async(std::launch::async, [&] { return session.IsClientOutdated(); });
        script();
        EXPECT_EQ(outdated.wait_for(kConditionBound), std::future_status::ready);
        return outdated.get();
    }
    // CaptureScreenSocket on a thread of its own, as the capture worker runs it.
    static std::future<bool> CaptureOnWorker(CPPCConnector& session)
    {
        return std::async(std::launch::async, [&session] {
            QString strName;
            return session.CaptureScreenSocket(0, strName);
        });
    }
    // The connection the client made arrives from a new client program until one connects.
    std::unique_ptr<FakeClient> ConnectWhenListening() const
    {
        std::unique_ptr<FakeClient> client;
        WaitUntil([&] {
            client = std::make_unique<FakeClient>("127.0.0.1", m_nPort);
            return client->Connected();
        });
        return client;
    }

    std::uint16_t m_nPort = 0;
};

using Posted = RecordingWait::Posted;
const Posted kWaitingText { WM_PROGRESS_UPDATE, PROGRESS_TEXT, 179, 0 };
Posted CloseWith(int nResult)
{
    return { WM_PROGRESS_CLOSE, 0, 0, nResult };
}

// What the client-wait threads posted to the waits, leaving out a wait's own note that its
// thread has ended (delivered or not, depending on when the wait's loop ended). The result a
// wait held matters at the close only: by the time the status text arrives, the thread may
// have decided already.
std::vector<Posted> Progress(const std::vector<Posted>& posted)
{
    std::vector<Posted> progress;
    for (Posted p : posted) {
        if (p.message == WM_PROGRESS_UPDATE)
            p.resultCode = 0;
        if (p.message == WM_PROGRESS_UPDATE || p.message == WM_PROGRESS_CLOSE)
            progress.push_back(p);
    }
    return progress;
}

} // namespace

TEST_F(SocketLinkTest, PortTakenOnEveryAddressSetsNoSessionUp)
{
    const UniqueFd v4 = Listener("0.0.0.0", m_nPort);
    const UniqueFd v6 = Listener("::", m_nPort);
    ASSERT_TRUE(v4.valid());
    CPPCConnector& session = Session(&m_ui);
    EXPECT_FALSE(session.InitSocketServer());
    EXPECT_TRUE(LogHas("socket bind failed: 98"));
    EXPECT_TRUE(LogHas("CPPCConnector::InitSocketServer - end: false"));

    EXPECT_FALSE(session.InitSmartphoneApp());
    EXPECT_EQ(m_ui.m_hints, std::vector<std::uint32_t> { 180 }); // shown before the server is tried
    EXPECT_TRUE(m_ui.m_waits.empty());
    EXPECT_FALSE(session.IsDeviceConnected());
    EXPECT_TRUE(LogHas("CPPCConnector::InitSmartphoneApp - end: connected = false"));
}

// A Smartphone goes to the link. Without a client the user is told to install it, the package
// is installed, the client is waited for once more, and the session stays without one; the
// firewall hint comes only once, and every set-up opens the server anew.
TEST_F(SocketLinkTest, SmartphonesGoToTheLinkAndWithoutAClientGetTheInstall)
{
    for (const auto& [type, phone] :
        { std::pair { "SmartPhone", true }, { "smartphone", false }, { "PocketPC", false } }) {
        theSettings.SetString(SettingId::DeviceType, QString::fromLatin1(type));
        EXPECT_EQ(CPPCConnector(&m_ui).IsSmartphone(), phone) << type;
    }

    SetEnv("GLIMMERDRIFT_SP_ACCEPT_MS", "200");
    StartDevice({ "--type", "smartphone" });
    Connect(false);
    EXPECT_TRUE(m_pConnector->IsDeviceActive());
    EXPECT_FALSE(m_pConnector->IsDeviceConnected());
    EXPECT_FALSE(LogHas("CPPCConnector::InitPocketPCDLL - begin"));
    EXPECT_EQ(m_ui.m_hints, (std::vector<std::uint32_t> { 180, 13 }));
    EXPECT_EQ(
        m_ui.m_waits, (std::vector<SessionWaitKind> { SessionWaitKind::Connecting, SessionWaitKind::Connecting }));
    EXPECT_EQ(Progress(m_ui.m_posted),
        (std::vector<Posted> { kWaitingText, CloseWith(CLIENT_NOT_FOUND), kWaitingText, CloseWith(CLIENT_NOT_FOUND) }));
    EXPECT_TRUE(LogHas("nID: 140"));
    EXPECT_TRUE(LogHas("CPPCConnector::InstallPackage - end: true"));
    EXPECT_FALSE(theSettings.GetBool(SettingId::ShowFirewallHint));
    QString strName;
    EXPECT_FALSE(m_pConnector->CaptureScreen(0, strName));
    EXPECT_TRUE(LogHas("CPPCConnector::CaptureScreen - end: false"));

    m_pConnector->OnConnect(); // the Connect command: the server is still open from the last set-up
    EXPECT_EQ(m_ui.m_hints, (std::vector<std::uint32_t> { 180, 13, 13 }));
    EXPECT_EQ(Log().count("CPPCConnector::InitSocketServer - end: true"), 2);
    EXPECT_FALSE(m_pConnector->IsDeviceConnected());
}

// Without a user interface nobody is asked: no hint and no wait, but the same install and
// second wait; the firewall hint stays due for the window.
TEST_F(SocketLinkTest, WithoutAUserInterfaceNobodyIsAsked)
{
    SetEnv("GLIMMERDRIFT_SP_ACCEPT_MS", "200");
    CPPCConnector& session = Session(nullptr);
    EXPECT_FALSE(session.InitSmartphoneApp());
    EXPECT_TRUE(LogHas("nID: 140"));
    EXPECT_TRUE(LogHas("CPPCConnector::InstallPackage - end: true"));
    EXPECT_TRUE(theSettings.GetBool(SettingId::ShowFirewallHint));
    EXPECT_TRUE(session.IsSocketServerOpen());

    auto client = std::async(std::launch::async, [this] {
        const std::unique_ptr<FakeClient> phone = ConnectWhenListening();
        return phone->Read(11) == "GET_VERSION" && phone->Send(Word(201001)) && phone->Read(8) == "SHUTDOWN";
    });
    SetEnv("GLIMMERDRIFT_SP_ACCEPT_MS", "20000");
    EXPECT_TRUE(session.InitSmartphoneApp()) << Log().toStdString();
    EXPECT_TRUE(session.IsDeviceConnected());
    session.Disconnect(); // ends the link: the client is told
    EXPECT_TRUE(client.get());
    EXPECT_FALSE(session.HasClient());
    EXPECT_FALSE(session.IsSocketServerOpen());
}

// Both families listen; a client on either is accepted.
TEST_F(SocketLinkTest, AcceptsClientsOverIpv4AndIpv6)
{
    CPPCConnector& session = Session(&m_ui);
    ASSERT_TRUE(session.InitSocketServer());
    for (const std::string host : { "127.0.0.1", "::1" }) {
        if (host == "::1" && !HasIpv6Loopback()) {
            std::printf("no ::1 on this machine: IPv6 not tried\n");
            continue;
        }
        FakeClient client(host, m_nPort);
        ASSERT_TRUE(client.Connected()) << host;
        EXPECT_TRUE(session.AcceptClient()) << host;
        EXPECT_FALSE(AskVersion(session, [&] {
            EXPECT_EQ(client.Read(11), "GET_VERSION") << host;
            client.Send(Word(201001));
        })) << host;
        EXPECT_TRUE(LogHas("Client version: 201001")) << host;
        ClearLog();
    }
}

// A peer that is neither this computer nor the device is closed at once, and the wait goes on
// for the real client; the device's reported address is let in.
TEST_F(SocketLinkTest, RefusesForeignPeersButNotTheDevice)
{
    const std::string foreign = NonLoopbackAddress();
    if (foreign.empty())
        GTEST_SKIP() << "no non-loopback IPv4 address on this machine";
    CPPCConnector& session = Session(&m_ui);
    ASSERT_TRUE(session.InitSocketServer());

    FakeClient stranger(foreign, m_nPort, foreign);
    ASSERT_TRUE(stranger.Connected());
    FakeClient local("127.0.0.1", m_nPort);
    ASSERT_TRUE(session.AcceptClient());
    EXPECT_TRUE(stranger.ClosedByServer());
    EXPECT_TRUE(LogHas(QString::fromStdString("Failed to accept the connection from " + foreign)));
    EXPECT_FALSE(AskVersion(session, [&] {
        EXPECT_EQ(local.Read(11), "GET_VERSION");
        local.Send(Word(201001));
    }));
    EXPECT_TRUE(LogHas("Client version: 201001"));

    ClearLog();
    in_addr device {};
    ASSERT_EQ(::inet_pton(AF_INET, foreign.c_str(), &device), 1);
    session.OnLogIpAddr(device.s_addr);
    FakeClient phone(foreign, m_nPort, foreign);
    ASSERT_TRUE(phone.Connected());
    EXPECT_TRUE(session.AcceptClient());
    EXPECT_FALSE(LogHas("Failed to accept the connection"));
    EXPECT_FALSE(AskVersion(session, [&] {
        EXPECT_EQ(phone.Read(11), "GET_VERSION");
        phone.Send(Word(201001));
    }));
}

namespace {

struct VersionCase {
    const char* name;
    std::int64_t answer; // -1: the client closes instead
    bool split; // in two pieces, the first read by the session before the second is sent
    bool outdated;
    const char* logged;
};

class VersionAnswers : public SocketLinkTest, public ::testing::WithParamInterface<VersionCase> { };

} // namespace

TEST_P(VersionAnswers, BelowTheCurrentClientIsOutdated)
{
    const VersionCase& c = GetParam();
    CPPCConnector& session = Session(&m_ui);
    const std::unique_ptr<FakeClient> client = ConnectedClient(session);
    EXPECT_EQ(AskVersion(session,
                  [&] {
                      ASSERT_EQ(client->Read(11), "GET_VERSION");
                      if (c.answer < 0) {
                          client->Close();
                          return;
                      }
                      const std::string word = Word(static_cast<std::uint32_t>(c.answer));
                      if (c.split) {
                          client->Send(word.substr(0, 2));
                          ASSERT_TRUE(client->ReadByServer());
                          client->Send(word.substr(2));
                      } else {
                          client->Send(word);
                      }
                  }),
        c.outdated);
    EXPECT_TRUE(LogHas(c.logged)) << Log().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, VersionAnswers,
    ::testing::Values(VersionCase { "201000", 201000, false, true, "Client version: 201000" },
        VersionCase { "201001", 201001, false, false, "Client version: 201001" },
        VersionCase { "201002InTwoPieces", 201002, true, false, "Client version: 201002" },
        VersionCase { "Negative", 0xffffffff, false, true, "Client version: -1" },
        VersionCase { "ClosesInstead", -1, false, false, "No data read" }),
    [](const ::testing::TestParamInfo<VersionCase>& c) { return CaseName(c.param.name); });

// An old client is told to close; the package is installed and the client waited for again.
TEST_F(SocketLinkTest, OutdatedClientIsDroppedAndThePackageInstalled)
{
    SetEnv("GLIMMERDRIFT_SP_ACCEPT_MS", "1000");
    auto client = std::async(std::launch::async, [this] {
        const std::unique_ptr<FakeClient> phone = ConnectWhenListening();
        return phone->Read(11) == "GET_VERSION" && phone->Send(Word(201000)) && phone->Read(8) == "SHUTDOWN";
    });
    CPPCConnector& session = Session(&m_ui);
    EXPECT_FALSE(session.InitSmartphoneApp());
    EXPECT_TRUE(client.get());
    EXPECT_EQ(m_ui.m_hints, (std::vector<std::uint32_t> { 180, 13 }));
    EXPECT_EQ(Progress(m_ui.m_posted),
        (std::vector<Posted> { kWaitingText, CloseWith(CLIENT_OUTDATED), kWaitingText, CloseWith(CLIENT_NOT_FOUND) }));
    EXPECT_TRUE(LogHas("nID: 140"));
    EXPECT_TRUE(LogHas("CPPCConnector::InstallPackage - end: true"));
    EXPECT_FALSE(session.HasClient());
}

// The user closes the connecting dialog while the thread waits for the client: the thread
// ends at once (not after the accept wait) and the server is shut down.
TEST_F(SocketLinkTest, CancellingTheConnectingWaitEndsTheThread)
{
    SetEnv("GLIMMERDRIFT_SP_ACCEPT_MS", "600000");
    m_ui.m_cancelWaitOn = [](const Posted& posted) { return posted == kWaitingText; };
    CPPCConnector& session = Session(&m_ui);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(session.InitSmartphoneApp());
    EXPECT_LT(std::chrono::steady_clock::now() - start, kConditionBound);
    EXPECT_TRUE(LogHas("Received terminate thread event"));
    EXPECT_EQ(m_ui.m_waits.size(), 1u);
    EXPECT_EQ(m_ui.m_hints, std::vector<std::uint32_t> { 180 });
    EXPECT_EQ(Progress(m_ui.m_posted), std::vector<Posted> { kWaitingText });
    EXPECT_FALSE(session.IsSocketServerOpen());
    EXPECT_FALSE(FakeClient("127.0.0.1", m_nPort).Connected()); // nothing listens any more
}

namespace {

enum class Answer { CloseAtOnce, ZeroLength, FourGigabytes, OverTheLimit, CloseMidPicture };

struct AnswerCase {
    const char* name;
    Answer answer;
    const char* logged;
};

class CaptureAnswers : public SocketLinkTest, public ::testing::WithParamInterface<AnswerCase> { };

} // namespace

// A client that answers "CAPTURE" wrongly fails the capture without a file; a length over what
// a capture can be is refused before anything is allocated, and the connection ends, since
// the picture that follows would be taken for the next answer.
TEST_P(CaptureAnswers, FailTheCaptureWithoutAFile)
{
    const AnswerCase& c = GetParam();
    CPPCConnector& session = Session(&m_ui);
    const std::unique_ptr<FakeClient> client = ConnectedClient(session);
    std::future<bool> capture = CaptureOnWorker(session);
    ASSERT_EQ(client->Read(7), "CAPTURE");
    switch (c.answer) {
    case Answer::CloseAtOnce:
        client->Close();
        break;
    case Answer::ZeroLength:
        client->Send(Word(0));
        break;
    case Answer::FourGigabytes:
        client->Send(Word(0xffffffff));
        break;
    case Answer::OverTheLimit:
        client->Send(Word(static_cast<std::uint32_t>(gd::device::kMaxCompressedBytes + 1)));
        break;
    case Answer::CloseMidPicture:
        client->Send(Word(100) + std::string(10, 'x'));
        client->Close();
        break;
    }
    ASSERT_EQ(capture.wait_for(kConditionBound), std::future_status::ready);
    EXPECT_FALSE(capture.get());
    EXPECT_TRUE(LogHas(c.logged)) << Log().toStdString();
    EXPECT_TRUE(CacheFiles().empty());
    if (c.answer == Answer::FourGigabytes || c.answer == Answer::OverTheLimit) {
        EXPECT_TRUE(client->ClosedByServer());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CaptureAnswers,
    ::testing::Values(AnswerCase { "CloseAtOnce", Answer::CloseAtOnce, "No data read" },
        AnswerCase { "ZeroLength", Answer::ZeroLength, "No data read" },
        AnswerCase { "FourGigabytes", Answer::FourGigabytes, "the announced length 4294967295 is larger" },
        AnswerCase { "OverTheLimit", Answer::OverTheLimit, "is larger than a capture can be" },
        AnswerCase { "CloseMidPicture", Answer::CloseMidPicture, "No data read" }),
    [](const ::testing::TestParamInfo<AnswerCase>& c) { return CaseName(c.param.name); });

// A client that sends one byte a second is dropped when the receive's bound has passed.
TEST_F(SocketLinkTest, SlowClientIsDroppedWithinTheBound)
{
    CPPCConnector& session = Session(&m_ui);
    const std::unique_ptr<FakeClient> client = ConnectedClient(session);
    const auto start = std::chrono::steady_clock::now();
    std::future<bool> capture = CaptureOnWorker(session);
    ASSERT_EQ(client->Read(7), "CAPTURE");
    ASSERT_TRUE(client->Send(Word(1000)));
    int nSent = 0;
    while (!client->ClosedByServer(1000ms) && client->Send("x"))
        ++nSent;
    ASSERT_EQ(capture.wait_for(kConditionBound), std::future_status::ready);
    EXPECT_FALSE(capture.get());
    // 2000 ms for the length word and the picture's 1000 bytes each; far less than the 1000 s
    // the client would take.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_LT(nSent, 10);
    EXPECT_TRUE(LogHas(" of 1000 bytes arrived within 2000 ms")) << Log().toStdString();
}

// The link may end on the main thread (a device notification) while a capture runs on the
// worker: a capture waiting for its answer, and one waiting for the client to come back,
// both end at once.
TEST_F(SocketLinkTest, ShutdownClientEndsACaptureOnAnotherThread)
{
    SetEnv("GLIMMERDRIFT_DEVICE_TIMEOUT_MS", "600000");
    SetEnv("GLIMMERDRIFT_SP_ACCEPT_MS", "600000");
    CPPCConnector& session = Session(&m_ui);
    const std::unique_ptr<FakeClient> client = ConnectedClient(session);
    std::future<bool> capture = CaptureOnWorker(session);
    ASSERT_EQ(client->Read(7), "CAPTURE");
    session.ShutdownClient();
    ASSERT_EQ(capture.wait_for(kConditionBound), std::future_status::ready);
    EXPECT_FALSE(capture.get());
    EXPECT_EQ(client->Read(8), "SHUTDOWN");
    EXPECT_TRUE(client->ClosedByServer());
    EXPECT_FALSE(session.HasClient());

    const std::unique_ptr<FakeClient> lost = ConnectedClient(session);
    lost->Close();
    capture = CaptureOnWorker(session);
    ASSERT_TRUE(WaitUntil([this] { return LogHas("Failed to contact client: "); }));
    session.ShutdownClient();
    ASSERT_EQ(capture.wait_for(kConditionBound), std::future_status::ready);
    EXPECT_FALSE(capture.get());
    EXPECT_FALSE(session.IsSocketServerOpen());
}

// The real client program on a real emulated Smartphone: it answers the current version, the
// session is connected, and a capture is the device's screen. When the client dies, the next
// capture waits for it to come back and takes the picture then.
TEST_F(SocketLinkTest, RealClientConnectsAndCapturesTheDeviceScreen)
{
    StartDevice({ "--type", "smartphone" });
    m_emu.UseAsDeviceOs();
    SetEnv("GLIMMERDRIFT_SP_WAIT_MS", "20");
    const auto clientRuns = [this] { return m_emu.Control("window find GlimmerdriftSP -").rfind("ok ", 0) == 0; };
    auto client = std::make_unique<DeviceProgram>(GD_PHONE_CLIENT);
    ASSERT_TRUE(client->Started());
    Connect();
    EXPECT_EQ(Progress(m_ui.m_posted), (std::vector<Posted> { kWaitingText, CloseWith(CLIENT_CONNECTED) }));
    EXPECT_EQ(m_ui.m_hints, std::vector<std::uint32_t> { 180 });
    EXPECT_TRUE(LogHas("Client version: 201001"));
    EXPECT_TRUE(LogHas("CPPCConnector::InitSmartphoneApp - end: connected = true"));

    const QImage frame = FrozenFrame().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(frame.isNull());
    for (int round = 0; round < 2; ++round) {
        QString strName;
        ASSERT_TRUE(m_pConnector->CaptureScreen(0, strName)) << Log().toStdString();
        EXPECT_EQ(QImage(CacheFolder() + '/' + strName).convertToFormat(QImage::Format_RGB32), frame);
        if (round == 1)
            break;
        EXPECT_FALSE(LogHas("Failed to contact client"));
        ASSERT_TRUE(clientRuns());
        client->Kill();
        ASSERT_TRUE(WaitUntil([&] { return !clientRuns(); }));
        client = std::make_unique<DeviceProgram>(GD_PHONE_CLIENT);
        QFile::remove(CacheFolder() + '/' + strName); // the next capture may get the same name
    }
    EXPECT_TRUE(LogHas("Failed to contact client: "));

    m_pConnector->OnLogInactive(); // the device goes: the link ends
    EXPECT_FALSE(m_pConnector->HasClient());
    EXPECT_FALSE(m_pConnector->IsSocketServerOpen());
}
