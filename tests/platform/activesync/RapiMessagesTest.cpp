// Every operation's request and reply, byte for byte: a fixed value encodes to the bytes written
// out here, those bytes decode back to it, and a payload cut short does not decode.

#include "RapiMessages.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>

using namespace gd::activesync;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Checks the payload codec of each remote API message against literal little-endian bytes, with
// kThreeBytes and kDwordOne as shared block contents for the rows. Cases() builds one MessageCase
// row per message through Case(), which captures a value and wraps EncodePayload and
// Message::Decode in closures, so three parameterized tests can treat unrelated message types
// alike. Encoding must give the bytes, the bytes must decode back to the value with nothing left
// over, and every prefix shorter than needed must fail. Separate tests cover replies built from
// their error alone, the two Invoke request forms, the Invoke head-then-output layout and decoded
// blocks that alias the payload.
const std::uint8_t kThreeBytes[] = { 1, 2, 3 };
const std::uint8_t kDwordOne[] = { 1, 0, 0, 0 };

// Three outcomes kept apart, so a test can tell a rejected payload from one that decodes to a
// different value or leaves bytes unread.
enum class Decoded { Fails, ToAnotherValue, ToTheValue };

// One parameter row; encode and decode are type-erased closures so a single TestWithParam can
// drive messages of unrelated types.
struct MessageCase {
    std::string name;
    Bytes bytes; // what the value encodes to
    // The shortest payload that decodes: all of it, or the error alone of a failed reply whose
    // fields may be missing.
    std::size_t needed = 0;
    std::function<Bytes()> encode;
    // ToTheValue only when every byte was read, too.
    std::function<Decoded(std::span<const std::uint8_t>)> decode;
};

// Found by argument-dependent lookup, so gtest prints a failing row by its name rather than as the
// raw bytes of the object with its closures.
void PrintTo(const MessageCase& c, std::ostream* out)
{
    *out << c.name;
}

// Builds a row for one message type; both closures capture value by copy, so the row stays usable
// after Cases() returns. needed defaults to the full byte count, so every shorter prefix must
// fail; failed replies pass 4, so only prefixes shorter than the error word are checked.
template <class Message>
MessageCase Case(std::string name, Message value, Bytes bytes, std::optional<std::size_t> needed = {})
{
    const std::size_t shortest = needed.value_or(bytes.size());
    return { std::move(name), std::move(bytes), shortest, [value] { return EncodePayload(value); },
        [value](std::span<const std::uint8_t> payload) {
            PayloadReader reader(payload);
            // The message type must be default-constructible, since decoding fills an existing
            // object.
            Message decoded;
            if (!Message::Decode(reader, decoded))
                return Decoded::Fails;
            // A decode that succeeds but leaves trailing bytes counts as ToAnotherValue even when
            // the fields match, so a decoder that stops early fails ItsBytesDecodeToIt.
            return decoded == value && reader.AtEnd() ? Decoded::ToTheValue : Decoded::ToAnotherValue;
        } };
}

std::vector<MessageCase> Cases()
{
    // Used by the HelloReply row; the byte comments there show it encodes as two length-prefixed
    // strings, three 32-bit numbers (4, 21, 1000 as E8 03 00 00) and two 16-bit numbers.
    const DeviceIdentity identity { u"P", u"O", 4, 21, 1000, 5, 4 };
    // Strings encode as a 32-bit count of UTF-16 units followed by the units, with no terminator:
    // u"ab" gives 2,0,0,0,0x61,0,0x62,0, and u"" gives four zero bytes. Blocks are a byte count
    // then the bytes. Requests with no fields have empty payloads. Invoke requests end in one form
    // byte, 0 in the buffer-form row. Rows given a final 4 are failed replies that may end after
    // the error word, yet still encode every field, such as the 0xFFFFFFFF handle of a failed
    // CreateFile.
    return {
        Case("HelloRequest", HelloRequest { 1, u"ab" }, { 1, 0, 0, 0, 2, 0, 0, 0, 0x61, 0, 0x62, 0 }),
        Case("HelloReply", HelloReply { 0, 1, identity },
            { 0, 0, 0, 0, 1, 0, 0, 0, // error, version
                1, 0, 0, 0, 0x50, 0, 1, 0, 0, 0, 0x4F, 0, // "P", "O"
                4, 0, 0, 0, 21, 0, 0, 0, 0xE8, 3, 0, 0, 5, 0, 4, 0 }), // 4.21.1000, ARM, level 4
        Case("HelloReplyRefused", HelloReply { ERROR_NOT_SUPPORTED }, { 50, 0, 0, 0 }),
        Case("PingRequest", PingRequest {}, {}),
        Case("PingReply", PingReply {}, { 0, 0, 0, 0 }),

        Case("CreateFileRequest", CreateFileRequest { u"\\a", 0x40000000, 1, 2, 0x80 },
            { 2, 0, 0, 0, 0x5C, 0, 0x61, 0, // path
                0, 0, 0, 0x40, 1, 0, 0, 0, 2, 0, 0, 0, 0x80, 0, 0, 0 }),
        Case("CreateFileReply", CreateFileReply { 0, 7 }, { 0, 0, 0, 0, 7, 0, 0, 0 }),
        Case("CreateFileReplyFailed", CreateFileReply { ERROR_ACCESS_DENIED }, { 5, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF },
            4),
        Case("WriteFileRequest", WriteFileRequest { 7, kThreeBytes }, { 7, 0, 0, 0, 3, 0, 0, 0, 1, 2, 3 }),
        Case("WriteFileReply", WriteFileReply { 0, 3 }, { 0, 0, 0, 0, 3, 0, 0, 0 }),
        Case("WriteFileReplyFault", WriteFileReply { ERROR_WRITE_FAULT, 2 }, { 29, 0, 0, 0, 2, 0, 0, 0 }, 4),
        Case("ReadFileRequest", ReadFileRequest { 7, 4096 }, { 7, 0, 0, 0, 0, 0x10, 0, 0 }),
        Case("ReadFileReply", ReadFileReply { 0, kThreeBytes }, { 0, 0, 0, 0, 3, 0, 0, 0, 1, 2, 3 }),
        Case("CloseHandleRequest", CloseHandleRequest { 7 }, { 7, 0, 0, 0 }),
        Case("CloseHandleReply", CloseHandleReply { ERROR_INVALID_HANDLE }, { 6, 0, 0, 0 }),
        Case("DeleteFileRequest", DeleteFileRequest { u"\\a" }, { 2, 0, 0, 0, 0x5C, 0, 0x61, 0 }),
        Case("DeleteFileReply", DeleteFileReply { ERROR_FILE_NOT_FOUND }, { 2, 0, 0, 0 }),
        Case("GetFileAttributesRequest", GetFileAttributesRequest { u"\\" }, { 1, 0, 0, 0, 0x5C, 0 }),
        Case("GetFileAttributesReply", GetFileAttributesReply { 0, 0x10 }, { 0, 0, 0, 0, 0x10, 0, 0, 0 }),
        Case("SetFileAttributesRequest", SetFileAttributesRequest { u"\\a", 2 },
            { 2, 0, 0, 0, 0x5C, 0, 0x61, 0, 2, 0, 0, 0 }),
        Case("SetFileAttributesReply", SetFileAttributesReply {}, { 0, 0, 0, 0 }),

        Case("GetVersionRequest", GetVersionRequest {}, {}),
        Case("GetVersionReply", GetVersionReply { 0, 4, 21, 1000, 3, u"x" },
            { 0, 0, 0, 0, 4, 0, 0, 0, 21, 0, 0, 0, 0xE8, 3, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 0x78, 0 }),
        Case("GetSystemInfoRequest", GetSystemInfoRequest {}, {}),
        Case("GetSystemInfoReply", GetSystemInfoReply { 0, 5, 4, 1, 4096, 1 },
            { 0, 0, 0, 0, 5, 0, 4, 0, 1, 0, 0, 0x10, 0, 0, 1, 0, 0, 0 }),
        Case("CreateProcessRequest", CreateProcessRequest { u"a", u"" }, { 1, 0, 0, 0, 0x61, 0, 0, 0, 0, 0 }),
        Case("CreateProcessReply", CreateProcessReply { 0, 42 }, { 0, 0, 0, 0, 42, 0, 0, 0 }),

        Case("RegOpenKeyRequest", RegOpenKeyRequest { 0x80000002, u"S" }, { 2, 0, 0, 0x80, 1, 0, 0, 0, 0x53, 0 }),
        Case("RegOpenKeyReply", RegOpenKeyReply { 0, 9 }, { 0, 0, 0, 0, 9, 0, 0, 0 }),
        Case("RegQueryValueRequest", RegQueryValueRequest { 9, u"V", 16 },
            { 9, 0, 0, 0, 1, 0, 0, 0, 0x56, 0, 16, 0, 0, 0 }),
        Case("RegQueryValueReply", RegQueryValueReply { 0, 4, 4, kDwordOne },
            { 0, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0 }),
        // Too big for the room: the type and size still come, the data does not.
        Case("RegQueryValueReplyMoreData", RegQueryValueReply { ERROR_MORE_DATA, 1, 10 },
            { 0xEA, 0, 0, 0, 1, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0 }),
        Case("RegCloseKeyRequest", RegCloseKeyRequest { 9 }, { 9, 0, 0, 0 }),
        Case("RegCloseKeyReply", RegCloseKeyReply {}, { 0, 0, 0, 0 }),

        Case("InvokeRequest", InvokeRequest { u"m", u"f", kThreeBytes, true },
            { 1, 0, 0, 0, 0x6D, 0, 1, 0, 0, 0, 0x66, 0, 3, 0, 0, 0, 1, 2, 3, 1 }),
        Case("InvokeRequestBufferForm", InvokeRequest { u"m", u"f", {}, false },
            { 1, 0, 0, 0, 0x6D, 0, 1, 0, 0, 0, 0x66, 0, 0, 0, 0, 0, 0 }),
        Case("InvokeReply", InvokeReply { 0, 1, kThreeBytes }, { 0, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 1, 2, 3 }),
        // A failed call still carries its result and output.
        Case("InvokeReplyFailed", InvokeReply { ERROR_ACCESS_DENIED, static_cast<std::int32_t>(0x80070005u) },
            { 5, 0, 0, 0, 5, 0, 7, 0x80, 0, 0, 0, 0 }),
    };
}

// Each test below runs once for every row of Cases().
class RapiMessageBytes : public ::testing::TestWithParam<MessageCase> { };

TEST_P(RapiMessageBytes, EncodesToItsBytes)
{
    EXPECT_EQ(GetParam().encode(), GetParam().bytes);
}

TEST_P(RapiMessageBytes, ItsBytesDecodeToIt)
{
    EXPECT_EQ(GetParam().decode(GetParam().bytes), Decoded::ToTheValue);
}

TEST_P(RapiMessageBytes, ShortPayloadDoesNotDecode)
{
    const MessageCase& c = GetParam();
    // n runs from 0 to needed - 1: a row with needed 4 checks prefixes of 0 to 3 bytes, while
    // longer prefixes of a failed reply are left unchecked because they may decode as the bare
    // error.
    for (std::size_t n = 0; n < c.needed; ++n)
        EXPECT_EQ(c.decode({ c.bytes.data(), n }), Decoded::Fails) << n << " bytes";
}

// The name function turns each row's name into the test suffix, so names must be unique and made
// only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Messages, RapiMessageBytes, ::testing::ValuesIn(Cases()), [](const auto& message) { return message.param.name; });

// Unlike the closure in Case, this does not require AtEnd, so it can show what a reply decodes to
// when fields are missing; it returns nullopt when Decode fails.
template <class Message> std::optional<Message> Decode(const Bytes& bytes)
{
    PayloadReader reader(bytes);
    Message message;
    if (!Message::Decode(reader, message))
        return std::nullopt;
    return message;
}

// A reply made from its error alone (as the device answers a malformed request) carries the
// failure values of its fields.
TEST(RapiMessages, FailedRepliesCarryFailureValues)
{
    // encoded comes from a reply built with its error alone, and expected shows the field defaults
    // that encoding still writes: 0xFFFFFFFF for the CreateFile handle and the file attributes,
    // zero for counts and ids, and a zero length prefix for the empty block that ends
    // RegQueryValue (16 bytes) and Invoke (12 bytes).
    const struct {
        const char* reply;
        Bytes encoded;
        Bytes expected;
    } cases[] = {
        { "Hello", EncodePayload(HelloReply { 87 }), { 87, 0, 0, 0 } },
        { "CreateFile", EncodePayload(CreateFileReply { 87 }), { 87, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF } },
        { "WriteFile", EncodePayload(WriteFileReply { 87 }), { 87, 0, 0, 0, 0, 0, 0, 0 } },
        { "ReadFile", EncodePayload(ReadFileReply { 87 }), { 87, 0, 0, 0, 0, 0, 0, 0 } },
        { "GetFileAttributes", EncodePayload(GetFileAttributesReply { 87 }), { 87, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF } },
        { "CreateProcess", EncodePayload(CreateProcessReply { 87 }), { 87, 0, 0, 0, 0, 0, 0, 0 } },
        { "RegOpenKey", EncodePayload(RegOpenKeyReply { 87 }), { 87, 0, 0, 0, 0, 0, 0, 0 } },
        { "RegQueryValue", EncodePayload(RegQueryValueReply { 87 }),
            { 87, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
        { "Invoke", EncodePayload(InvokeReply { 87 }), { 87, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.encoded, c.expected) << c.reply;
}

// A device answers an operation it does not serve (or a call before Hello) with the bare error.
TEST(RapiMessages, FailedReplyMayStopAfterItsError)
{
    // Every reply type except InvokeReply accepts these four bytes as a complete message equal to
    // one built from the error alone.
    const Bytes bare = { 120, 0, 0, 0 }; // ERROR_CALL_NOT_IMPLEMENTED
    EXPECT_EQ(Decode<HelloReply>(bare), HelloReply { 120 });
    EXPECT_EQ(Decode<CreateFileReply>(bare), CreateFileReply { 120 });
    EXPECT_EQ(Decode<WriteFileReply>(bare), WriteFileReply { 120 });
    EXPECT_EQ(Decode<ReadFileReply>(bare), ReadFileReply { 120 });
    EXPECT_EQ(Decode<GetFileAttributesReply>(bare), GetFileAttributesReply { 120 });
    EXPECT_EQ(Decode<GetVersionReply>(bare), GetVersionReply { 120 });
    EXPECT_EQ(Decode<GetSystemInfoReply>(bare), GetSystemInfoReply { 120 });
    EXPECT_EQ(Decode<CreateProcessReply>(bare), CreateProcessReply { 120 });
    EXPECT_EQ(Decode<RegOpenKeyReply>(bare), RegOpenKeyReply { 120 });
    EXPECT_EQ(Decode<RegQueryValueReply>(bare), RegQueryValueReply { 120 });
    EXPECT_FALSE(Decode<InvokeReply>(bare)) << "a remote call's result and output come whatever the error";

    // Fields cut short after an error are not taken: the reply keeps its defaults.
    const Bytes partial = { 2, 0, 0, 0, 1, 0, 0, 0 }; // ERROR_FILE_NOT_FOUND, a type, no size
    // The type word is present but the size is cut short, so the decoder drops the type too and
    // returns all defaults, not a half-filled reply.
    EXPECT_EQ(Decode<RegQueryValueReply>(partial), RegQueryValueReply { ERROR_FILE_NOT_FOUND });

    // ERROR_MORE_DATA still reports the value's type and size.
    EXPECT_FALSE(Decode<RegQueryValueReply>({ 0xEA, 0, 0, 0 }));
}

TEST(RapiMessages, InvokeFormIsBufferOrStream)
{
    // The buffer-form request bytes with the final form byte set to 2, a value neither row in
    // Cases() uses.
    const Bytes form2 = { 1, 0, 0, 0, 0x6D, 0, 1, 0, 0, 0, 0x66, 0, 0, 0, 0, 0, 2 };
    // Pre-filled so the test can see whether a failed decode writes into the request.
    InvokeRequest request { u"kept" };
    PayloadReader reader(form2);
    EXPECT_FALSE(InvokeRequest::Decode(reader, request));
    EXPECT_EQ(request.module, u"kept") << "a request that does not decode leaves the output alone";
}

// The device sends a remote call's output straight from the module's answer after the head.
TEST(RapiMessages, InvokeHeadThenTheOutputIsTheWholeReply)
{
    const InvokeReply reply { 0, 7, kThreeBytes };
    PayloadWriter head;
    // EncodeHead has to write everything up to and including the output's length prefix, because
    // appending only the raw output bytes must reproduce the full encoding.
    reply.EncodeHead(head);
    Bytes frame = head.Take();
    frame.insert(frame.end(), reply.output.begin(), reply.output.end());
    EXPECT_EQ(frame, EncodePayload(reply));
}

TEST(RapiMessages, DecodedBlocksPointIntoThePayload)
{
    // Error 0, result 0 and a three-byte output; the output bytes start at offset 12, after the
    // error, the result and the length prefix.
    const Bytes bytes = { 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 1, 2, 3 };
    const auto reply = Decode<InvokeReply>(bytes);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->output.data(), bytes.data() + 12) << "no copy of the output";
}

} // namespace
