// The phone client program GlimmerdriftSP.exe, run as a program of a real emulated Smartphone
// (the device environment), against a desktop stand-in (DesktopStandIn.h): a TCP server on a
// free loopback port that the client is pointed at through its environment.

#include "CaptureChecks.h"
#include "DesktopStandIn.h"
#include "DeviceProgram.h"
#include "EmulatorFixture.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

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

std::int32_t Version(const std::vector<std::uint8_t>& answer)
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
    const std::vector<std::uint8_t> length = m_desktop.Receive(4);
    ASSERT_EQ(length.size(), 4u);
    const std::vector<std::uint8_t> block = m_desktop.Receive(U32(length.data()));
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
