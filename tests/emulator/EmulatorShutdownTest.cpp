// The emulator keeps answering and ends when asked, whatever its control feeds, links and
// programs are doing.

#include "EmulatorFixture.h"
#include "LinkCalls.h"
#include "RAPIDLL.h"
#include "TestEnvironment.h"
#include "UniqueFd.h"
#include "WaitUntil.h"

#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

namespace {

// A connection to the control socket that subscribes and then reads only when told to.
gd::desktop::UniqueFd Subscribe(const EmulatorProcess& emu)
{
    const QByteArray path = QFile::encodeName(emu.ControlSocket());
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    gd::desktop::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid() || ::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::send(fd.get(), "subscribe\n", 10, MSG_NOSIGNAL) != 10)
        return {};
    return fd;
}

// Everything the feed has sent until it was closed; empty when it stayed open for the bound.
std::string ReadToEnd(int fd, std::chrono::milliseconds bound)
{
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p { fd, POLLIN, 0 };
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return {};
        char chunk[4096];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return text;
        text.append(chunk, static_cast<std::size_t>(n));
    }
}

TEST(EmulatorShutdown, AFeedThatDoesNotReadHoldsUpNoOne)
{
    ScopedTestHome home;
    EmulatorProcess emu;
    ASSERT_TRUE(emu.Start());
    const gd::desktop::UniqueFd stalled = Subscribe(emu);
    ASSERT_TRUE(stalled.valid());
    // Far more lines than a socket's buffer holds.
    constexpr int kEvents = 2000;
    for (int i = 0; i < kEvents; ++i)
        ASSERT_EQ(emu.Control("event GD_TICK"), "ok") << "event " << i;
    EXPECT_EQ(emu.Control("window find - -"), "error none");

    // The stalled feed was dropped: what it holds ends before the last event.
    const std::string received = ReadToEnd(stalled.get(), kConditionBound);
    EXPECT_EQ(received.rfind("ok 0\nevent GD_TICK\n", 0), 0u);
    EXPECT_LT(received.size(), kEvents * std::strlen("event GD_TICK\n"));
    EXPECT_TRUE(emu.Stop());
}

TEST(EmulatorShutdown, SigtermEndsItWhileALinkIsStuckInADeviceCall)
{
    ScopedTestHome home;
    EmulatorProcess emu;
    ASSERT_TRUE(emu.StartDevice());
    ASSERT_TRUE(emu.PutFile(EmulatorProcess::TestModulePath(), "\\Windows\\TestModule.dll"));
    using namespace linkcalls;
    const std::unique_ptr<RapiConnection> link = Greeted(emu);
    ASSERT_NE(link, nullptr);
    Frame call;
    call.requestId = 7;
    call.op = Op::Invoke;
    call.payload = EncodePayload(InvokeRequest { .module = u"\\Windows\\TestModule.dll", .function = u"TestHang" });
    ASSERT_EQ(SendFrame(link->NativeSocket(), call, Soon()), IoStatus::Ok);
    // Read by the emulator, so on its way into the module, never to come back.
    ASSERT_TRUE(WaitUntil([&] { return emu.UnreadLinkBytes() == 0; }));

    ASSERT_TRUE(emu.Signal(SIGTERM));
    EXPECT_TRUE(emu.WaitForExit(static_cast<int>(kConditionBound.count())));
    EXPECT_TRUE(ClosedByDevice(link->NativeSocket(), kConditionBound));
}

// Programs that ignore SIGTERM share the one second they get before they are killed.
TEST(EmulatorShutdown, ProgramsThatIgnoreSigtermDoNotDelayItInTurn)
{
    ScopedTestHome home;
    EmulatorProcess emu;
    ASSERT_TRUE(emu.StartDevice());
    QFile program(emu.HostPath("\\Windows\\Stubborn.exe"));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write("#!/bin/sh\ntrap '' TERM\nwhile :; do sleep 1; done\n");
    program.close();
    program.setPermissions(program.permissions() | QFile::ExeOwner);
    CRAPIDLL rapi(EmulatorProcess::RapiLibraryPath());
    ASSERT_TRUE(rapi.Load());
    ASSERT_GE(rapi.CeRapiInit(), 0);
    constexpr int kPrograms = 12;
    for (int i = 0; i < kPrograms; ++i) {
        PROCESS_INFORMATION info {};
        ASSERT_NE(rapi.CeCreateProcess(
                      u"\\Windows\\Stubborn.exe", u"", nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, &info),
            0);
    }
    rapi.CeRapiUninit();

    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(emu.Signal(SIGTERM));
    ASSERT_TRUE(emu.WaitForExit(static_cast<int>(kConditionBound.count())));
    // A second each, in turn, would be twelve; sharing one leaves a wide margin for a busy machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(kPrograms / 2));
}

} // namespace
