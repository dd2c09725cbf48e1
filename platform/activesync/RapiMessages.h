#pragma once
// Every operation of the device-link wire protocol (RapiWire.h) as a request and a reply, each
// with its one encoder and one decoder. Both ends use these and nothing else: librapi.so
// (RapiLibrary.cpp) and the handshake (RapiConnection::Connect) encode requests and decode
// replies; the emulator (emulator/Rapi*Handlers.cpp) decodes requests and encodes replies.
//
// Contracts shared by every message:
// - Encode appends the message's payload items to the writer. Decode reads them from the
//   reader's position; on failure it returns false and leaves the output untouched. Bytes after
//   the items it knows are left unread (a decoder never asks for the end of the payload).
// - Strings are owned (UTF-16 must be converted), byte blocks are views (ByteView): encoding
//   reads them where they are, decoding points them into the payload, so a decoded block is
//   valid while that payload lives and costs no copy.
// - A reply carries its leading u32 error as its first member, `error`. The fields after it are
//   written whatever the error (a failed reply holds the defaults given here, e.g. the invalid
//   handle), except in Hello, whose fields follow only on success. A device may answer any
//   request with the bare error (an operation it does not serve, a call before Hello), so a
//   decoder needs the fields only where its reply says so (mostly: when the error is 0); a
//   failed reply without them, or with only some of them, decodes with the defaults.
// - Aggregates: a reply can be written as `CreateFileReply { ERROR_ACCESS_DENIED }`, the other
//   fields keeping their defaults.

#include "RapiWire.h"
#include "WinTypes.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace gd::activesync {

// A byte block that is not owned: see the contract above. Equal when the bytes are equal.
struct ByteView : std::span<const std::uint8_t> {
    using std::span<const std::uint8_t>::span;
    ByteView() = default;
    ByteView(std::span<const std::uint8_t> bytes)
        : std::span<const std::uint8_t>(bytes)
    {
    }
    friend bool operator==(ByteView a, ByteView b) { return std::ranges::equal(a, b); }
};

// The payload of one message.
template <class Message> std::vector<std::uint8_t> EncodePayload(const Message& message)
{
    PayloadWriter writer;
    message.Encode(writer);
    return writer.Take();
}

// A reply that is its error alone: the reply of Ping, CloseHandle, DeleteFile,
// SetFileAttributes and RegCloseKey, and the device's answer to a request it does not serve.
struct StatusReply {
    std::uint32_t error = 0;
    void Encode(PayloadWriter& writer) const;
    static bool Decode(PayloadReader& reader, StatusReply& out);
    bool operator==(const StatusReply&) const = default;
};

// A request that is its operation alone.
template <Op op, class ReplyType> struct EmptyRequest {
    static constexpr Op kOp = op;
    using Reply = ReplyType;
    void Encode(PayloadWriter&) const { }
    static bool Decode(PayloadReader&, EmptyRequest&) { return true; }
    bool operator==(const EmptyRequest&) const = default;
};

// ---- Handshake and keep-alive ------------------------------------------------------------

// rep: u32 error, then only when it is 0: u32 protocol version, DeviceIdentity.
struct HelloReply {
    std::uint32_t error = 0;
    std::uint32_t version = kProtocolVersion;
    DeviceIdentity identity {};
    void Encode(PayloadWriter& writer) const;
    static bool Decode(PayloadReader& reader, HelloReply& out);
    bool operator==(const HelloReply&) const = default;
};

// req: u32 protocol version, str client name.
struct HelloRequest {
    static constexpr Op kOp = Op::Hello;
    using Reply = HelloReply;
    std::uint32_t version = kProtocolVersion;
    std::u16string clientName {};
    void Encode(PayloadWriter& writer) const;
    static bool Decode(PayloadReader& reader, HelloRequest& out);
    bool operator==(const HelloRequest&) const = default;
};

using PingReply = StatusReply;
using PingRequest = EmptyRequest<Op::Ping, PingReply>;

// ---- Files --------------------------------------------------------------------------------

// rep: u32 error, u32 handle (kInvalidWireHandle on failure). Fields needed when error is 0.
struct CreateFileReply {
    std::uint32_t error = 0;
    std::uint32_t handle = kInvalidWireHandle;
    void Encode(PayloadWriter& writer) const;
    static bool Decode(PayloadReader& reader, CreateFileReply& out);
    bool operator==(const CreateFileReply&) const = default;
};

// req: str path, u32 access, u32 share, u32 disposition, u32 attributes.
struct CreateFileRequest {
    static constexpr Op kOp = Op::CreateFile;
    using Reply = CreateFileReply;
    std::u16string path {};
    std::uint32_t access = 0;
    std::uint32_t share = 0;
    std::uint32_t disposition = 0;
    std::uint32_t attributes = 0;
    void Encode(PayloadWriter& writer) const;
    static bool Decode(PayloadReader& reader, CreateFileRequest& out);
    bool operator==(const CreateFileRequest&) const = default;
};

// rep: u32 error, u32 bytes written (also on a write fault). Fields needed when error is 0.
struct WriteFileReply {
    std::uint32_t error = 0;
    std::uint32_t written = 0;
    void Encode(PayloadWriter& writer) const;
    static bool Decode(PayloadReader& reader, WriteFileReply& out);
    bool operator==(const WriteFileReply&) const = default;
};

// req: u32 handle, bytes data.
struct WriteFileRequest {
    static constexpr Op kOp = Op::WriteFile;
    using Reply = WriteFileReply;
    std::uint32_t handle = 0;
    ByteView data {};
    void Encode(PayloadWriter& writer) const;
    static bool Decode(PayloadReader& reader, WriteFileRequest& out);
    bool operator==(const WriteFileRequest&) const = default;
};

// rep: u32 error, bytes data. Fields needed when error is 0.
struct ReadFileReply {
    std::uint32_t error = 0;
    ByteView data {};
    void Encode(PayloadWriter& writer) const;
    static bool Decode(PayloadReader& reader, ReadFileReply& out);
    bool operator==(const ReadFileReply&) const = default;
};

// req: u32 handle, u32 count (the most bytes wanted).
struct ReadFileRequest {
    static constexpr Op kOp = Op::ReadFile;
    using Reply = ReadFileReply;
    std::uint32_t handle = 0;
    std::uint32_t count = 0;
    void Encode(PayloadWriter& writer) const;
    static bool Decode(PayloadReader& reader, ReadFileRequest& out);
    bool operator==(const ReadFileRequest&) const = default;
};

using CloseHandleReply = StatusReply;

// req: u32 handle.
struct CloseHandleRequest {
    static constexpr Op kOp = Op::CloseHandle;
    using Reply = CloseHandleReply;
    std::uint32_t handle = 0;
    void Encode(PayloadWriter& writer) const;
    static bool Decode(PayloadReader& reader, CloseHandleRequest& out);
    bool operator==(const CloseHandleRequest&) const = default;
};

using DeleteFileReply = StatusReply;

// req: str path.
struct DeleteFileRequest {
    static constexpr Op kOp = Op::DeleteFile;
    using Reply = DeleteFileReply;
    std::u16string path {};
    void Encode(PayloadWriter& writer) const;
    static bool Decode(PayloadReader& reader, DeleteFileRequest& out);
    bool operator==(const DeleteFileRequest&) const = default;
};

// rep: u32 error, u32 attributes (INVALID_FILE_ATTRIBUTES on failure). Fields needed when error
// is 0.
struct GetFileAttributesReply {
    std::uint32_t error = 0;
    std::uint32_t attributes = INVALID_FILE_ATTRIBUTES;
    void Encode(PayloadWriter& writer) const;
    static bool Decode(PayloadReader& reader, GetFileAttributesReply& out);
    bool operator==(const GetFileAttributesReply&) const = default;
};

// req: str path.
struct GetFileAttributesRequest {
    static constexpr Op kOp = Op::GetFileAttributes;
    using Reply = GetFileAttributesReply;
    std::u16string path {};
    void Encode(PayloadWriter& writer) const;
    static bool Decode(PayloadReader& reader, GetFileAttributesRequest& out);
    bool operator==(const GetFileAttributesRequest&) const = default;
};

using SetFileAttributesReply = StatusReply;

// req: str path, u32 attributes.
struct SetFileAttributesRequest {
    static constexpr Op kOp = Op::SetFileAttributes;
    using Reply = SetFileAttributesReply;
    std::u16string path {};
    std::uint32_t attributes = 0;
    void Encode(PayloadWriter& writer) const;
    static bool Decode(PayloadReader& reader, SetFileAttributesRequest& out);
    bool operator==(const SetFileAttributesRequest&) const = default;
};

// ---- System -------------------------------------------------------------------------------

// rep: u32 error, u32 major, u32 minor, u32 build, u32 platform id, str service text (at most
// 127 units). Fields needed when error is 0.
struct GetVersionReply {
    std::uint32_t error = 0;
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t build = 0;
    std::uint32_t platformId = 0;
    std::u16string serviceText {};
    void Encode(PayloadWriter& writer) const;
    static bool Decode(PayloadReader& reader, GetVersionReply& out);
    bool operator==(const GetVersionReply&) const = default;
};

using GetVersionRequest = EmptyRequest<Op::GetVersion, GetVersionReply>;

// rep: u32 error, u16 architecture, u16 level, u16 revision, u32 page size, u32 processor count.
// Fields needed when error is 0.
struct GetSystemInfoReply {
    std::uint32_t error = 0;
    std::uint16_t architecture = 0;
    std::uint16_t level = 0;
    std::uint16_t revision = 0;
    std::uint32_t pageSize = 0;
    std::uint32_t processorCount = 0;
    void Encode(PayloadWriter& writer) const;
    static bool Decode(PayloadReader& reader, GetSystemInfoReply& out);
    bool operator==(const GetSystemInfoReply&) const = default;
};

using GetSystemInfoRequest = EmptyRequest<Op::GetSystemInfo, GetSystemInfoReply>;

// rep: u32 error, u32 process id. Fields needed when error is 0.
struct CreateProcessReply {
    std::uint32_t error = 0;
    std::uint32_t processId = 0;
    void Encode(PayloadWriter& writer) const;
    static bool Decode(PayloadReader& reader, CreateProcessReply& out);
    bool operator==(const CreateProcessReply&) const = default;
};

// req: str program, str command line.
struct CreateProcessRequest {
    static constexpr Op kOp = Op::CreateProcess;
    using Reply = CreateProcessReply;
    std::u16string program {};
    std::u16string commandLine {};
    void Encode(PayloadWriter& writer) const;
    static bool Decode(PayloadReader& reader, CreateProcessRequest& out);
    bool operator==(const CreateProcessRequest&) const = default;
};

// ---- Registry -----------------------------------------------------------------------------

// rep: u32 error, u32 key handle (0 on failure). Fields needed when error is 0.
struct RegOpenKeyReply {
    std::uint32_t error = 0;
    std::uint32_t key = 0;
    void Encode(PayloadWriter& writer) const;
    static bool Decode(PayloadReader& reader, RegOpenKeyReply& out);
    bool operator==(const RegOpenKeyReply&) const = default;
};

// req: u32 parent (a root 0x80000000..0x80000002, or a key handle), str sub key.
struct RegOpenKeyRequest {
    static constexpr Op kOp = Op::RegOpenKey;
    using Reply = RegOpenKeyReply;
    std::uint32_t parent = 0;
    std::u16string subKey {};
    void Encode(PayloadWriter& writer) const;
    static bool Decode(PayloadReader& reader, RegOpenKeyRequest& out);
    bool operator==(const RegOpenKeyRequest&) const = default;
};

// rep: u32 error, u32 type, u32 size (of the whole value), bytes data (the value when it fits
// the room, else empty with error ERROR_MORE_DATA). Fields needed when error is 0 or
// ERROR_MORE_DATA.
struct RegQueryValueReply {
    std::uint32_t error = 0;
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    ByteView data {};
    void Encode(PayloadWriter& writer) const;
    static bool Decode(PayloadReader& reader, RegQueryValueReply& out);
    bool operator==(const RegQueryValueReply&) const = default;
};

// req: u32 key, str value name, u32 room (bytes the caller can take).
struct RegQueryValueRequest {
    static constexpr Op kOp = Op::RegQueryValue;
    using Reply = RegQueryValueReply;
    std::uint32_t key = 0;
    std::u16string name {};
    std::uint32_t room = 0;
    void Encode(PayloadWriter& writer) const;
    static bool Decode(PayloadReader& reader, RegQueryValueRequest& out);
    bool operator==(const RegQueryValueRequest&) const = default;
};

using RegCloseKeyReply = StatusReply;

// req: u32 key.
struct RegCloseKeyRequest {
    static constexpr Op kOp = Op::RegCloseKey;
    using Reply = RegCloseKeyReply;
    std::uint32_t key = 0;
    void Encode(PayloadWriter& writer) const;
    static bool Decode(PayloadReader& reader, RegCloseKeyRequest& out);
    bool operator==(const RegCloseKeyRequest&) const = default;
};

// ---- Remote calls -------------------------------------------------------------------------

// rep: u32 error, i32 result (the function's HRESULT, or a failure code when the call could not
// be made), bytes output (buffer form: the output buffer; stream form: everything the function
// wrote to its stream). Fields needed whatever the error.
struct InvokeReply {
    std::uint32_t error = 0;
    std::int32_t result = 0;
    ByteView output {};
    // The whole reply: EncodeHead, then the output's bytes.
    void Encode(PayloadWriter& writer) const;
    // The reply up to and including the output's count, without its bytes: a sender puts the
    // output.size() bytes straight after this payload (SendFrame's tail) instead of copying them
    // in, and the frame then holds exactly what Encode would have written.
    void EncodeHead(PayloadWriter& writer) const;
    static bool Decode(PayloadReader& reader, InvokeReply& out);
    bool operator==(const InvokeReply&) const = default;
};

// req: str module path, str function, bytes input, u8 form (0 buffer, 1 stream; any other value
// does not decode).
struct InvokeRequest {
    static constexpr Op kOp = Op::Invoke;
    using Reply = InvokeReply;
    std::u16string module {};
    std::u16string function {};
    ByteView input {};
    bool streamForm = false;
    void Encode(PayloadWriter& writer) const;
    static bool Decode(PayloadReader& reader, InvokeRequest& out);
    bool operator==(const InvokeRequest&) const = default;
};

} // namespace gd::activesync
