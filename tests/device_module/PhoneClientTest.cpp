// The phone client program GlimmerdriftSP.exe, run as a program of a real emulated Smartphone
// (the device environment), against a desktop stand-in in this test: a TCP server on a free
// loopback port that the client is pointed at through its environment.

#include "CaptureChecks.h"
#include "DeviceProgram.h"
#include "EmulatorFixture.h"
#include "TcpQueues.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The phone client, run with this process's environment.
class PhoneProgram : public DeviceProgram {
public:
    explicit PhoneProgram(const std::string& argument = {})
        : DeviceProgram(GD_PHONE_CLIENT, argument)
    {
    }
};

// The desktop's side: listens on a free loopback port, accepts the client and talks to it.
class DesktopStandIn {
public:
    // On 127.0.0.1, or on ::1 for an IPv6 desktop.
    explicit DesktopStandIn(int family = AF_INET)
    {
        m_listen = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_storage address {};
        socklen_t length = 0;
        if (family == AF_INET6) {
            auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
            v6.sin6_family = AF_INET6;
            v6.sin6_addr = in6addr_loopback;
            length = sizeof v6;
        } else {
            auto& v4 = reinterpret_cast<sockaddr_in&>(address);
            v4.sin_family = AF_INET;
            v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            length = sizeof v4;
        }
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(m_listen, 5) == 0
            && ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            m_port = PortOf(address);
    }
    ~DesktopStandIn()
    {
        CloseClient();
        ::close(m_listen);
    }
    std::uint16_t Port() const { return m_port; }

    // Accepts the next connection within the bound.
    bool Accept(std::chrono::milliseconds bound = kConditionBound)
    {
        CloseClient();
        pollfd p { m_listen, POLLIN, 0 };
        if (::poll(&p, 1, static_cast<int>(bound.count())) != 1)
            return false;
        sockaddr_storage peer {};
        socklen_t length = sizeof peer;
        m_client = ::accept4(m_listen, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
        m_clientPort = PortOf(peer);
        return m_client >= 0;
    }
    bool Send(const std::string& text) const
    {
        return ::send(m_client, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
    }
    // Exactly `count` bytes, or what arrived before the client closed or the bound passed.
    std::vector<BYTE> Receive(std::size_t count) const
    {
        std::vector<BYTE> data;
        const auto deadline = std::chrono::steady_clock::now() + kConditionBound;
        while (data.size() < count && std::chrono::steady_clock::now() < deadline) {
            pollfd p { m_client, POLLIN, 0 };
            if (::poll(&p, 1, 50) != 1)
                continue;
            BYTE chunk[65536];
            const ssize_t n = ::recv(m_client, chunk, std::min(sizeof chunk, count - data.size()), 0);
            if (n <= 0)
                break;
            data.insert(data.end(), chunk, chunk + n);
        }
        return data;
    }
    // The client closed the connection (within the bound).
    bool ClosedByClient() const
    {
        return WaitUntil([this] {
            pollfd p { m_client, POLLIN, 0 };
            char byte = 0;
            return ::poll(&p, 1, 0) == 1 && ::recv(m_client, &byte, 1, MSG_PEEK) == 0;
        });
    }
    // The client has read everything sent to it: its socket's receive queue (/proc/net/tcp,
    // the connection from its port to ours) is empty.
    bool ReadByClient() const
    {
        return WaitUntil([this] { return TcpUnreadBytes(m_clientPort, m_port) == std::size_t { 0 }; });
    }

private:
    static std::uint16_t PortOf(const sockaddr_storage& address)
    {
        return ntohs(address.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6&>(address).sin6_port
                                                   : reinterpret_cast<const sockaddr_in&>(address).sin_port);
    }
    void CloseClient()
    {
        if (m_client >= 0)
            ::close(m_client);
        m_client = -1;
    }
    int m_listen = -1;
    int m_client = -1;
    std::uint16_t m_port = 0;
    std::uint16_t m_clientPort = 0;
};

std::int32_t Version(const std::vector<BYTE>& answer)
{
    return answer.size() == 4 ? static_cast<std::int32_t>(U32(answer.data())) : -1;
}

class PhoneClient : public ::testing::Test {
protected:
    void StartPhone(const QStringList& extra = {})
    {
        ASSERT_NE(m_desktop.Port(), 0);
        ASSERT_TRUE(m_emu.Start(QStringList { "--type", "smartphone" } + extra));
        ASSERT_EQ(m_emu.Control("freeze on"), "ok");
        m_emu.UseAsDeviceOs();
        ::setenv("GLIMMERDRIFT_SP_PORT", std::to_string(m_desktop.Port()).c_str(), 1);
        ::setenv("GLIMMERDRIFT_SP_WAIT_MS", "20", 1);
    }
    // The variables this test set for the device programs go with it.
    void TearDown() override
    {
        for (const char* name : { "GLIMMERDRIFT_SP_PORT", "GLIMMERDRIFT_SP_WAIT_MS", "GLIMMERDRIFT_DEVICE_PEER" })
            ::unsetenv(name);
    }
    bool ClientRuns() const { return m_emu.Control("window find GlimmerdriftSP -").rfind("ok ", 0) == 0; }

    ScopedTestHome m_home;
    EmulatorProcess m_emu;
    DesktopStandIn m_desktop;
};

} // namespace

TEST_F(PhoneClient, RunsOnceAndStopsOnRequest)
{
    StartPhone();
    PhoneProgram nothingToStop("-stop");
    EXPECT_TRUE(nothingToStop.EndsCleanly()) << "no instance: exits at once";

    PhoneProgram first;
    ASSERT_TRUE(first.Started());
    ASSERT_TRUE(WaitUntil([&] { return ClientRuns(); }));
    PhoneProgram second;
    EXPECT_TRUE(second.EndsCleanly()) << "one instance runs";
    EXPECT_FALSE(first.Ended());

    PhoneProgram stop("x /StOp");
    EXPECT_TRUE(stop.EndsCleanly());
    EXPECT_TRUE(first.EndsCleanly()) << "the running instance ends";
}

TEST_F(PhoneClient, AnswersTheDesktopsCommands)
{
    StartPhone();
    PhoneProgram client;
    ASSERT_TRUE(m_desktop.Accept());

    ASSERT_TRUE(m_desktop.Send("GET_VERSION"));
    EXPECT_EQ(Version(m_desktop.Receive(4)), 201001);

    // Two words in one receive select neither: nothing is answered.
    ASSERT_TRUE(m_desktop.Send("GET_VERSIONCAPTURE"));
    ASSERT_TRUE(m_desktop.ReadByClient());

    // The beginning of a word selects it.
    ASSERT_TRUE(m_desktop.Send("CAP"));
    const std::vector<BYTE> length = m_desktop.Receive(4);
    ASSERT_EQ(length.size(), 4u);
    const std::vector<BYTE> block = m_desktop.Receive(U32(length.data()));
    ASSERT_EQ(block.size(), U32(length.data()));
    ExpectScreenPicture(m_emu, UnpackBlock(block.data(), block.size()), 240, 320);
    // The next answer follows directly: the two-word receive added nothing.
    ASSERT_TRUE(m_desktop.Send("GET_VERSION"));
    EXPECT_EQ(Version(m_desktop.Receive(4)), 201001);

    // SHUTDOWN closes the connection, and the client connects again.
    ASSERT_TRUE(m_desktop.Send("SHUTDOWN"));
    EXPECT_TRUE(m_desktop.ClosedByClient());
    ASSERT_TRUE(m_desktop.Accept());
    ASSERT_TRUE(m_desktop.Send("GET_VERSION"));
    EXPECT_EQ(Version(m_desktop.Receive(4)), 201001);
}

// "PPP_PEER" names a desktop with only an IPv6 address.
TEST_F(PhoneClient, ConnectsOverIpv6)
{
    DesktopStandIn desktop(AF_INET6);
    ASSERT_NE(desktop.Port(), 0);
    ::setenv("GLIMMERDRIFT_DEVICE_PEER", "::1", 1);
    StartPhone();
    ::setenv("GLIMMERDRIFT_SP_PORT", std::to_string(desktop.Port()).c_str(), 1);
    PhoneProgram client;
    ASSERT_TRUE(desktop.Accept());
    ASSERT_TRUE(desktop.Send("GET_VERSION"));
    EXPECT_EQ(Version(desktop.Receive(4)), 201001);
}

// A phone of another major version looks for the link's process rather than its window.
TEST_F(PhoneClient, ConnectsOnlyWhileThePhoneSynchronises)
{
    StartPhone({ "--os", "5.1.100" });
    ASSERT_EQ(m_emu.Control("cable pull"), "ok");
    PhoneProgram client;
    ASSERT_TRUE(WaitUntil([&] { return ClientRuns(); }));
    // Many rounds of its 20 ms wait pass without an attempt.
    EXPECT_FALSE(m_desktop.Accept(500ms));

    ASSERT_EQ(m_emu.Control("cable plug"), "ok"); // a synchronisation has ended
    ASSERT_TRUE(m_desktop.Accept());
    ASSERT_TRUE(m_desktop.Send("GET_VERSION"));
    EXPECT_EQ(Version(m_desktop.Receive(4)), 201001);

    ASSERT_EQ(m_emu.Control("cable pull"), "ok"); // the network connection ended
    EXPECT_TRUE(m_desktop.ClosedByClient());
    EXPECT_FALSE(m_desktop.Accept(500ms));
}
