// The wire protocol's encoder and decoder, byte for byte.

#include "RapiWire.h"
#include "WireSocket.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <thread>

using namespace gd::activesync;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Checks the framing layer and payload primitives of RapiWire.h, and the socket helpers on a local
// pair. A frame is a 32-bit body length, a 32-bit request id, a 16-bit operation, 16-bit flags and
// the payload, all little-endian, as the expected bytes in FrameBytesBothWays show. DecodeFrame
// and DecodeFrameHeader refuse lengths outside 8 to kMaxFrameBody from the header alone and report
// NeedMore, leaving the frame untouched, for a partial frame. A PayloadReader stays failed once
// any read runs short. The last test drives SendFrame and ReceiveFrame over a socketpair through
// timeout, oversize refusal, a round trip and a closed peer.
TEST(RapiWire, FrameBytesBothWays)
{
    Frame frame;
    frame.requestId = 0x01020304;
    frame.op = Op::Invoke;
    frame.flags = kFlagReply;
    frame.payload = { 0xAA, 0xBB, 0xCC };
    const Bytes expected = { 0x0B, 0x00, 0x00, 0x00, // body length 8 + 3
        0x04, 0x03, 0x02, 0x01, // request id
        0x40, 0x00, // operation
        0x01, 0x00, // flags
        0xAA, 0xBB, 0xCC };
    EXPECT_EQ(EncodeFrame(frame), expected);

    Frame decoded;
    std::size_t consumed = 0;
    // Two copies back to back check that DecodeFrame stops at the end of the first frame and
    // counts only its bytes as consumed.
    Bytes twoFrames = expected;
    twoFrames.insert(twoFrames.end(), expected.begin(), expected.end());
    ASSERT_EQ(DecodeFrame(twoFrames, decoded, consumed), DecodeStatus::Ok);
    EXPECT_EQ(consumed, expected.size());
    EXPECT_EQ(decoded, frame);
}

TEST(RapiWire, TruncatedFramesAreNeverFrames)
{
    Frame frame;
    frame.requestId = 9;
    frame.op = Op::Ping;
    frame.payload = { 1, 2, 3, 4, 5 };
    const Bytes bytes = EncodeFrame(frame);
    // Every proper prefix, from empty to one byte short, must give NeedMore; the sentinels show
    // that consumed is reset to 0 while the frame keeps its request id of 77.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        Frame decoded;
        decoded.requestId = 77;
        std::size_t consumed = 99;
        EXPECT_EQ(DecodeFrame({ bytes.data(), n }, decoded, consumed), DecodeStatus::NeedMore) << n;
        EXPECT_EQ(consumed, 0u);
        EXPECT_EQ(decoded.requestId, 77u) << "a partial frame leaves the output alone";
    }
}

TEST(RapiWire, LengthOutsideTheCapIsRefusedFromTheHeaderAlone)
{
    // Lengths below 8 cannot hold the request id, operation and flags, so 0 and 7 are refused with
    // TooLarge just like lengths past the cap; the rest of the header is zeros.
    const struct {
        std::uint32_t length;
        DecodeStatus status;
    } cases[] = {
        { 0, DecodeStatus::TooLarge },
        { 7, DecodeStatus::TooLarge },
        { 8, DecodeStatus::Ok },
        { kMaxFrameBody, DecodeStatus::Ok },
        { kMaxFrameBody + 1, DecodeStatus::TooLarge },
        { 0xFFFFFFFFu, DecodeStatus::TooLarge },
    };
    for (const auto& c : cases) {
        Bytes header(kFrameHeaderBytes, 0);
        // Writes the length little-endian into the first four bytes: 8 becomes 08 00 00 00.
        for (int i = 0; i < 4; ++i)
            header[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(c.length >> (8 * i));
        std::uint32_t length = 0;
        Frame frame;
        EXPECT_EQ(DecodeFrameHeader(header, length, frame), c.status) << c.length;
    }
}

TEST(RapiWire, PayloadItemsBothWays)
{
    PayloadWriter w;
    // U16 0xBEEF becomes EF BE, I32 -2 becomes FE FF FF FF, Bytes writes a count of 2 then 9 8,
    // and Str writes a count of 3 units then each UTF-16 unit, so Ä (U+00C4) is C4 00.
    w.U8(0x7F).U16(0xBEEF).U32(0xDEADBEEF).I32(-2).Bytes(Bytes { 9, 8 }).Str(u"Ä\\x");
    const Bytes expected = { 0x7F, 0xEF, 0xBE, 0xEF, 0xBE, 0xAD, 0xDE, 0xFE, 0xFF, 0xFF, 0xFF, 0x02, 0x00, 0x00, 0x00,
        9, 8, 0x03, 0x00, 0x00, 0x00, 0xC4, 0x00, 0x5C, 0x00, 0x78, 0x00 };
    EXPECT_EQ(w.Data(), expected);

    PayloadReader r(expected);
    std::uint8_t a = 0;
    std::uint16_t b = 0;
    std::uint32_t c = 0;
    std::int32_t d = 0;
    Bytes e;
    std::u16string f;
    ASSERT_TRUE(r.U8(a) && r.U16(b) && r.U32(c) && r.I32(d) && r.Bytes(e) && r.Str(f));
    EXPECT_TRUE(r.AtEnd());
    EXPECT_EQ(a, 0x7F);
    EXPECT_EQ(b, 0xBEEF);
    EXPECT_EQ(c, 0xDEADBEEFu);
    EXPECT_EQ(d, -2);
    EXPECT_EQ(e, (Bytes { 9, 8 }));
    EXPECT_EQ(f, u"Ä\\x");
}

TEST(RapiWire, TruncatedPayloadItemsFailAndStayFailed)
{
    // A string that claims more units than there are bytes, a block that claims 4 GiB.
    const Bytes lyingString = { 0x10, 0x00, 0x00, 0x00, 0x41, 0x00 };
    // Pre-filled with a sentinel to show that a failed read leaves the target unchanged.
    std::u16string text = u"kept";
    PayloadReader r1(lyingString);
    EXPECT_FALSE(r1.Str(text));
    EXPECT_EQ(text, u"kept");
    std::uint8_t x = 0;
    EXPECT_FALSE(r1.U8(x)) << "a failed reader stays failed";

    // A count of 0xFFFFFFFF with only two bytes behind it; the read must fail and leave block as
    // it was.
    const Bytes hugeBlock = { 0xFF, 0xFF, 0xFF, 0xFF, 1, 2 };
    Bytes block = { 5 };
    PayloadReader r2(hugeBlock);
    EXPECT_FALSE(r2.Bytes(block));
    EXPECT_EQ(block, (Bytes { 5 }));

    const Bytes three = { 1, 2, 3 };
    std::uint32_t v = 0;
    PayloadReader r3(three);
    // Three bytes cannot hold a 32-bit value; Ok() then reports the reader as failed.
    EXPECT_FALSE(r3.U32(v));
    EXPECT_FALSE(r3.Ok());
}

TEST(RapiWire, IdentityBothWaysAndTruncated)
{
    // After the round trip, each shorter prefix must fail and leave out equal to a default
    // DeviceIdentity, so a partial decode fills no field.
    DeviceIdentity id { u"SmartPhone", u"OEM", 5, 2, 1235, 5, 6 };
    PayloadWriter w;
    EncodeIdentity(w, id);
    const Bytes bytes = w.Data();
    PayloadReader r(bytes);
    DeviceIdentity back;
    ASSERT_TRUE(DecodeIdentity(r, back));
    EXPECT_EQ(back, id);
    EXPECT_TRUE(r.AtEnd());
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        PayloadReader partial({ bytes.data(), n });
        DeviceIdentity out;
        EXPECT_FALSE(DecodeIdentity(partial, out)) << n;
        EXPECT_EQ(out, DeviceIdentity {});
    }
}

TEST(RapiWire, EndpointsParse)
{
    // Ports above 65535 and ports with trailing characters are refused, host and port are both
    // required, and an IPv6 host must be bracketed: "[::1]:80" parses to host ::1 with the
    // brackets stripped, while "::1:80" is refused.
    const struct {
        const char* text;
        bool ok;
        const char* host;
        std::uint16_t port;
    } cases[] = {
        { "127.0.0.1:47311", true, "127.0.0.1", 47311 },
        { "localhost:1", true, "localhost", 1 },
        { "[::1]:80", true, "::1", 80 },
        { "127.0.0.1", false, "", 0 },
        { ":80", false, "", 0 },
        { "host:", false, "", 0 },
        { "host:65536", false, "", 0 },
        { "host:8x", false, "", 0 },
        { "::1:80", false, "", 0 },
    };
    for (const auto& c : cases) {
        Endpoint e;
        EXPECT_EQ(ParseEndpoint(c.text, e), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(e.host, c.host);
            EXPECT_EQ(e.port, c.port);
        }
    }
}

TEST(RapiWire, ReceiverRefusesAnOversizedFrameAndTimesOut)
{
    int fds[2];
    // Two connected local stream sockets give both ends of a link without a network; the UniqueFd
    // owners close them when the test ends.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    gd::desktop::UniqueFd a(fds[0]);
    gd::desktop::UniqueFd b(fds[1]);
    Frame frame;
    const auto soon = [] { return Clock::now() + std::chrono::milliseconds(200); };
    // Nothing has been sent yet, so the receive has to give up at the 200 ms deadline.
    EXPECT_EQ(ReceiveFrame(a.get(), frame, soon()), IoStatus::Timeout);

    // Length bytes F0 FF FF 7F exceed the cap; ReceiveFrame refuses the frame from the header
    // alone, before any body arrives.
    const std::uint8_t huge[kFrameHeaderBytes] = { 0xF0, 0xFF, 0xFF, 0x7F, 1, 0, 0, 0, 3, 0, 0, 0 };
    ASSERT_EQ(SendAll(b.get(), huge, sizeof huge, soon()), IoStatus::Ok);
    EXPECT_EQ(ReceiveFrame(a.get(), frame, soon()), IoStatus::TooLarge);

    Frame ping;
    ping.requestId = 5;
    ping.payload = { 1 };
    // A frame sent after the refusal still round-trips intact, so the refused header left no bytes
    // behind to throw off the next read.
    ASSERT_EQ(SendFrame(b.get(), ping, soon()), IoStatus::Ok);
    ASSERT_EQ(ReceiveFrame(a.get(), frame, soon()), IoStatus::Ok);
    EXPECT_EQ(frame, ping);
    // Closing b gives a end-of-stream, which ReceiveFrame reports as Closed rather than Timeout.
    b.reset();
    EXPECT_EQ(ReceiveFrame(a.get(), frame, soon()), IoStatus::Closed);
}

} // namespace
