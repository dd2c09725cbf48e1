#pragma once
// The device-link wire protocol, spoken between the desktop (librapi.so, the connection
// manager) and a device (the emulator ceemu) over one TCP connection.
//
// FRAMES. Every message is one frame; all integers are little-endian.
//
//   offset  size  field
//   0       4     body length L: the bytes after this field, 8 <= L <= kMaxFrameBody
//   4       4     request id: chosen by the desktop, echoed by the device's reply; 0 in frames
//                 the device sends on its own (Goodbye)
//   8       2     operation (Op below)
//   10      2     flags: bit 0 set in replies (kFlagReply); other bits 0
//   12      L-8   payload
//
// A reader checks L against the cap before it allocates anything; a frame over the cap ends
// the connection (the stream cannot be resynchronised). A truncated frame is never a frame.
// Memory for a payload is taken as its bytes arrive, not as its header announces them.
//
// PAYLOAD ITEMS. u8/u16/u32/i32 as their bytes. A byte block ("bytes") is a u32 count and the
// bytes. A string ("str") is a u32 count of UTF-16 code units, then the units as UTF-16LE, no
// terminator. Every reply payload starts with u32 error: 0, or the device's Win32 error number
// for the request (what CeGetLastError reports). The device writes the reply's other fields
// after any error too (what they hold then: each message in RapiMessages.h), except in Hello.
// It answers an operation it does not serve with the bare error ERROR_CALL_NOT_IMPLEMENTED, and
// anything before Hello with the bare error ERROR_NOT_CONNECTED (then closes).
//
// MESSAGES. Each operation's request and reply below is one struct with its encoder and decoder
// in RapiMessages.h; the desktop (librapi.so, the handshake in RapiConnection) and the device
// (ceemu's handlers) both use those; this file holds frames, payload items and the identity.
//
// HANDSHAKE. The desktop's first frame is Hello; nothing else is served before it. Until Hello
// a device takes frames no longer than kMaxGreetingBody (a Hello whose client name has up to
// kMaxClientNameUnits units) and waits at most kHelloTimeoutMs for the frame; a longer frame,
// or none in time, ends the connection.
//   Hello         req: u32 protocol version, str client name
//                 rep: u32 error, then only when it is 0: u32 protocol version, DeviceIdentity
//                      (EncodeIdentity)
//   A device that speaks another version answers error ERROR_NOT_SUPPORTED and closes.
//   Goodbye       sent by the device (request id 0, no reply) before it closes all links because
//                 it shuts down; the desktop may send it too before it closes (no reply).
//   Ping          req: -            rep: u32 error
//
// OPERATIONS (device paths and names are str; handles are u32 numbers given by the device,
// valid on their connection only; 0xFFFFFFFF is the invalid handle).
//   CreateFile    req: str path, u32 access, u32 share, u32 disposition, u32 attributes
//                 rep: u32 error, u32 handle
//   WriteFile     req: u32 handle, bytes data          rep: u32 error, u32 bytes written
//   ReadFile      req: u32 handle, u32 count           rep: u32 error, bytes data
//   CloseHandle   req: u32 handle                      rep: u32 error
//   DeleteFile    req: str path                        rep: u32 error
//   GetFileAttributes req: str path                    rep: u32 error, u32 attributes
//   SetFileAttributes req: str path, u32 attributes    rep: u32 error
//   GetVersion    req: -     rep: u32 error, u32 major, u32 minor, u32 build, u32 platform id,
//                              str service text (at most 127 units)
//   GetSystemInfo req: -     rep: u32 error, u16 architecture, u16 level, u16 revision,
//                              u32 page size, u32 processor count
//   CreateProcess req: str program, str command line   rep: u32 error, u32 process id
//   RegOpenKey    req: u32 root (0x80000000..0x80000002, or a key handle), str sub key
//                 rep: u32 error, u32 key handle
//   RegQueryValue req: u32 key, str value name, u32 room (bytes the caller can take)
//                 rep: u32 error, u32 type, u32 size (of the whole value), bytes data (the
//                 value when it fits the room, else empty with error ERROR_MORE_DATA)
//   RegCloseKey   req: u32 key                          rep: u32 error
//   Invoke        req: str module path, str function, bytes input, u8 form (0 buffer, 1 stream)
//                 rep: u32 error, i32 result (the function's HRESULT, or a failure code when
//                      the call could not be made), bytes output (buffer form: the output
//                      buffer; stream form: everything the function wrote to its stream)
//
// TIMEOUTS. The desktop bounds every call: connect, send and the wait for the reply share one
// deadline (RapiConnection). The connection manager pings an idle link every kPingIntervalMs.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gd::activesync {

inline constexpr std::uint32_t kProtocolVersion = 1;
inline constexpr std::size_t kFrameHeaderBytes = 12;
inline constexpr std::uint32_t kMinFrameBody = 8;
inline constexpr std::uint32_t kMaxFrameBody = 32u * 1024u * 1024u; // 32 MiB
inline constexpr std::uint16_t kFlagReply = 1;
inline constexpr std::uint32_t kInvalidWireHandle = 0xFFFFFFFFu;
inline constexpr int kPingIntervalMs = 500;
inline constexpr std::uint32_t kMaxClientNameUnits = 1024;
inline constexpr std::uint32_t kMaxGreetingBody = kMinFrameBody + 4 + 4 + 2 * kMaxClientNameUnits;
inline constexpr int kHelloTimeoutMs = 5000;

enum class Op : std::uint16_t {
    Hello = 0x01,
    Goodbye = 0x02,
    Ping = 0x03,
    CreateFile = 0x10,
    WriteFile = 0x11,
    ReadFile = 0x12,
    CloseHandle = 0x13,
    DeleteFile = 0x14,
    GetFileAttributes = 0x15,
    SetFileAttributes = 0x16,
    GetVersion = 0x20,
    GetSystemInfo = 0x21,
    CreateProcess = 0x22,
    RegOpenKey = 0x30,
    RegQueryValue = 0x31,
    RegCloseKey = 0x32,
    Invoke = 0x40,
};

// The operation's name as the table above writes it ("WriteFile"); empty for a number that
// names no operation. For log lines and the emulator's control commands.
std::string_view OperationName(Op op);
// The operation of that name (compared exactly); false when none has it.
bool OperationNamed(std::string_view name, Op& op);

struct Frame {
    std::uint32_t requestId = 0;
    Op op = Op::Ping;
    std::uint16_t flags = 0;
    std::vector<std::uint8_t> payload;
    bool IsReply() const { return (flags & kFlagReply) != 0; }
    bool operator==(const Frame&) const = default;
};

// The complete frame as bytes. The payload must fit the cap (kMaxFrameBody - 8).
std::vector<std::uint8_t> EncodeFrame(const Frame& frame);

enum class DecodeStatus {
    Ok, // one frame taken from the front of the buffer
    NeedMore, // the buffer holds only part of a frame
    TooLarge, // the length field is over the cap (or under the minimum): close the link
};

// Reads the 12-byte header: the body length (checked against the cap) and the fixed fields.
// Nothing is allocated; frame.payload is left alone.
DecodeStatus DecodeFrameHeader(std::span<const std::uint8_t> header, std::uint32_t& bodyLength, Frame& frame);

// Takes one frame from the front of the buffer; consumed tells how many bytes it used.
DecodeStatus DecodeFrame(std::span<const std::uint8_t> buffer, Frame& frame, std::size_t& consumed);

// Builds a payload item by item.
class PayloadWriter {
public:
    PayloadWriter& U8(std::uint8_t v);
    PayloadWriter& U16(std::uint16_t v);
    PayloadWriter& U32(std::uint32_t v);
    PayloadWriter& I32(std::int32_t v) { return U32(static_cast<std::uint32_t>(v)); }
    PayloadWriter& Bytes(std::span<const std::uint8_t> data);
    // The bytes as they are, without a count: the body of a block whose count is written already.
    PayloadWriter& Raw(std::span<const std::uint8_t> data);
    PayloadWriter& Str(std::u16string_view text);
    std::vector<std::uint8_t> Take() { return std::move(m_data); }
    const std::vector<std::uint8_t>& Data() const { return m_data; }

private:
    std::vector<std::uint8_t> m_data;
};

// Reads a payload item by item. A read past the end fails, leaves the output untouched and
// makes Ok() false for good; counts are checked against what is left before copying.
class PayloadReader {
public:
    explicit PayloadReader(std::span<const std::uint8_t> data)
        : m_data(data)
    {
    }
    bool U8(std::uint8_t& v);
    bool U16(std::uint16_t& v);
    bool U32(std::uint32_t& v);
    bool I32(std::int32_t& v);
    bool Bytes(std::vector<std::uint8_t>& out);
    // The block without copying it: valid while the payload lives.
    bool BytesView(std::span<const std::uint8_t>& out);
    bool Str(std::u16string& out);
    bool Ok() const { return m_ok; }
    bool AtEnd() const { return m_ok && m_pos == m_data.size(); }

private:
    bool Take(std::size_t n, const std::uint8_t*& p);
    std::span<const std::uint8_t> m_data;
    std::size_t m_pos = 0;
    bool m_ok = true;
};

// What a device says about itself in the handshake.
struct DeviceIdentity {
    std::u16string deviceType; // "PocketPC" or "SmartPhone"
    std::u16string oemInfo; // free text, e.g. "Glimmerdrift Emulator"
    std::uint32_t osMajor = 0;
    std::uint32_t osMinor = 0;
    std::uint32_t osBuild = 0;
    std::uint16_t processorArchitecture = 0;
    std::uint16_t processorLevel = 0;
    bool operator==(const DeviceIdentity&) const = default;
};
inline constexpr std::u16string_view kDeviceTypePocketPC = u"PocketPC";
inline constexpr std::u16string_view kDeviceTypeSmartPhone = u"SmartPhone";

// Identity items: str device type, str OEM text, u32 major, u32 minor, u32 build,
// u16 processor architecture, u16 processor level.
void EncodeIdentity(PayloadWriter& writer, const DeviceIdentity& identity);
bool DecodeIdentity(PayloadReader& reader, DeviceIdentity& identity);

} // namespace gd::activesync
