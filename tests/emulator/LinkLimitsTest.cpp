// The link server against peers that hold on to it: what a link costs before its handshake
// is bounded in memory and time, links are bounded in number and a link's handles too.

#include "DeviceRegistry.h"
#include "EmulatorFixture.h"
#include "LinkCalls.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace linkcalls;

// The resident memory of a process in KiB (VmRSS); -1 when unknown.
long ResidentKiB(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// A header that announces the longest frame, and the first byte of its payload.
std::vector<std::uint8_t> LongFrameStart(Op op)
{
    Frame head;
    head.requestId = 1;
    head.op = op;
    std::vector<std::uint8_t> bytes = EncodeFrame(head);
    for (int i = 0; i < 4; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(kMaxFrameBody >> (8 * i));
    bytes.push_back(0);
    return bytes;
}

TEST(LinkLimits, AnnouncedFramesTakeNoMemoryBeforeTheirBytes)
{
    ScopedTestHome home;
    EmulatorProcess emu;
    ASSERT_TRUE(emu.Start());
    const long before = ResidentKiB(emu.Pid());
    ASSERT_GT(before, 0);

    // Links that never said Hello and links that did, each announcing 32 MiB and sending one
    // byte of it.
    constexpr int kLinks = 16;
    const std::vector<std::uint8_t> hello = LongFrameStart(Op::Hello);
    const std::vector<std::uint8_t> write = LongFrameStart(Op::WriteFile);
    std::vector<gd::desktop::UniqueFd> strangers;
    std::vector<std::unique_ptr<RapiConnection>> greeted;
    for (int i = 0; i < kLinks; ++i) {
        strangers.push_back(ConnectTcp(EndpointOf(emu), Soon()));
        ASSERT_TRUE(strangers.back().valid());
        ASSERT_EQ(SendAll(strangers.back().get(), hello.data(), hello.size(), Soon()), IoStatus::Ok);
        greeted.push_back(Greeted(emu));
        ASSERT_NE(greeted.back(), nullptr);
        ASSERT_EQ(SendAll(greeted.back()->NativeSocket(), write.data(), write.size(), Soon()), IoStatus::Ok);
    }
    // Every byte sent has been read, so whatever the emulator takes for them is taken.
    ASSERT_TRUE(WaitUntil([&] { return emu.UnreadLinkBytes() == 0; }));
    const long grown = ResidentKiB(emu.Pid()) - before;
    EXPECT_LT(grown, 64 * 1024) << "KiB after " << 2 * kLinks << " links announced 32 MiB each";

    // A frame before Hello is no longer than a Hello: those links are closed.
    for (const gd::desktop::UniqueFd& fd : strangers)
        EXPECT_TRUE(ClosedByDevice(fd.get(), kConditionBound));
    EXPECT_EQ(emu.Control("status").rfind("ok", 0), 0u);
}

TEST(LinkLimits, LinksThatDoNotSayHelloAreClosed)
{
    ScopedTestHome home;
    EmulatorProcess emu;
    ASSERT_TRUE(emu.Start());
    gd::desktop::UniqueFd silent = ConnectTcp(EndpointOf(emu), Soon());
    gd::desktop::UniqueFd halfHello = ConnectTcp(EndpointOf(emu), Soon());
    const std::unique_ptr<RapiConnection> greeted = Greeted(emu);
    ASSERT_TRUE(silent.valid() && halfHello.valid() && greeted);
    const std::uint8_t half[6] = { 0x20, 0, 0, 0, 1, 0 };
    ASSERT_EQ(SendAll(halfHello.get(), half, sizeof half, Soon()), IoStatus::Ok);

    EXPECT_TRUE(ClosedByDevice(silent.get(), kConditionBound));
    EXPECT_TRUE(ClosedByDevice(halfHello.get(), kConditionBound));
    // The handshake's time has passed for the greeted link too; it may idle as long as it likes.
    EXPECT_EQ(Call(*greeted, PingRequest {}).error, 0u);
}

TEST(LinkLimits, AtMostSixtyFourLinksAtATime)
{
    ScopedTestHome home;
    EmulatorProcess emu;
    ASSERT_TRUE(emu.Start());
    std::vector<std::unique_ptr<RapiConnection>> links;
    for (int i = 0; i < 64; ++i) {
        links.push_back(Greeted(emu));
        ASSERT_NE(links.back(), nullptr) << "link " << i;
    }
    // The next one is accepted by the system and closed by the emulator at once.
    gd::desktop::UniqueFd extra = ConnectTcp(EndpointOf(emu), Soon());
    ASSERT_TRUE(extra.valid());
    EXPECT_TRUE(ClosedByDevice(extra.get(), kConditionBound));
    EXPECT_EQ(Greeted(emu), nullptr);

    // Once a link has ended, there is room for one more.
    links.front()->Close(true);
    std::unique_ptr<RapiConnection> next;
    EXPECT_TRUE(WaitUntil([&] { return (next = Greeted(emu)) != nullptr; }));
    for (const auto& link : links) {
        if (link->IsConnected()) {
            EXPECT_EQ(Call(*link, PingRequest {}).error, 0u);
        }
    }
}

TEST(LinkLimits, ALinkHoldsAtMost256Handles)
{
    ScopedTestHome home;
    EmulatorProcess emu;
    ASSERT_TRUE(emu.Start());
    const std::unique_ptr<RapiConnection> link = Greeted(emu);
    const std::unique_ptr<RapiConnection> other = Greeted(emu);
    ASSERT_TRUE(link && other);
    const CreateFileRequest open { .path = u"\\Temp\\shared.txt",
        .access = GENERIC_READ,
        .share = FILE_SHARE_READ, // opened again and again, by both links
        .disposition = OPEN_ALWAYS,
        .attributes = FILE_ATTRIBUTE_NORMAL };
    ASSERT_EQ(gd::device::DeviceRegistry(emu.RegistryPath()).CreateKey("HKEY_CURRENT_USER\\Software"), 0u);
    const RegOpenKeyRequest key { .parent = 0x80000001u, .subKey = u"Software" };

    std::vector<std::uint32_t> handles;
    for (int i = 0; i < 255; ++i) {
        const CreateFileReply reply = Call(*link, open);
        ASSERT_EQ(reply.error, 0u) << "file " << i;
        handles.push_back(reply.handle);
    }
    // Files and keys share the count: the 256th handle is a key, the next is refused either way.
    const RegOpenKeyReply lastKey = Call(*link, key);
    ASSERT_EQ(lastKey.error, 0u);
    EXPECT_EQ(Call(*link, open).error, ERROR_TOO_MANY_OPEN_FILES);
    EXPECT_EQ(Call(*link, key).error, ERROR_TOO_MANY_OPEN_FILES);
    EXPECT_EQ(Call(*other, open).error, 0u) << "another link has handles of its own";

    ASSERT_EQ(Call(*link, CloseHandleRequest { handles.back() }).error, 0u);
    EXPECT_EQ(Call(*link, open).error, 0u);
}

} // namespace
