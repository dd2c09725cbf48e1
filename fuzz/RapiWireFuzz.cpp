// Fuzz target for the wire protocol's decoders. Frames, payload items and every operation's
// request and reply (RapiMessages.h; the input's first byte picks the message, the rest is its
// payload) must never read past their input, whatever it holds, and what decodes must encode to
// the same bytes.

#include "RapiMessages.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

using namespace gd::activesync;

namespace {

void CheckFrames(std::span<const std::uint8_t> input)
{
    Frame frame;
    std::size_t consumed = 0;
    while (DecodeFrame(input, frame, consumed) == DecodeStatus::Ok && consumed > 0) {
        // Read the payload as a script: each item's kind comes from the payload itself.
        PayloadReader reader(frame.payload);
        std::uint8_t kind = 0;
        while (reader.U8(kind)) {
            std::uint32_t u32 = 0;
            std::vector<std::uint8_t> bytes;
            std::u16string text;
            DeviceIdentity identity;
            switch (kind % 4) {
            case 0:
                reader.U32(u32);
                break;
            case 1:
                reader.Bytes(bytes);
                break;
            case 2:
                reader.Str(text);
                break;
            default:
                DecodeIdentity(reader, identity);
                break;
            }
        }
        const std::vector<std::uint8_t> again = EncodeFrame(frame);
        if (again.size() != consumed || !std::equal(again.begin(), again.end(), input.begin()))
            __builtin_trap();
        input = input.subspan(consumed);
    }
}

// A message decodes from the front of the payload; encoded again it gives those bytes back. A
// failed reply whose fields were cut short is the exception: it decodes with the defaults.
template <class Message> void CheckMessage(std::span<const std::uint8_t> payload)
{
    PayloadReader reader(payload);
    Message message;
    if (!Message::Decode(reader, message) || !reader.Ok())
        return;
    const std::vector<std::uint8_t> again = EncodePayload(message);
    if (again.size() > payload.size() || !std::equal(again.begin(), again.end(), payload.begin()))
        __builtin_trap();
}

using MessageCheck = void (*)(std::span<const std::uint8_t>);
constexpr MessageCheck kMessageChecks[] = {
    &CheckMessage<HelloRequest>,
    &CheckMessage<HelloReply>,
    &CheckMessage<PingRequest>,
    &CheckMessage<PingReply>,
    &CheckMessage<CreateFileRequest>,
    &CheckMessage<CreateFileReply>,
    &CheckMessage<WriteFileRequest>,
    &CheckMessage<WriteFileReply>,
    &CheckMessage<ReadFileRequest>,
    &CheckMessage<ReadFileReply>,
    &CheckMessage<CloseHandleRequest>,
    &CheckMessage<CloseHandleReply>,
    &CheckMessage<DeleteFileRequest>,
    &CheckMessage<DeleteFileReply>,
    &CheckMessage<GetFileAttributesRequest>,
    &CheckMessage<GetFileAttributesReply>,
    &CheckMessage<SetFileAttributesRequest>,
    &CheckMessage<SetFileAttributesReply>,
    &CheckMessage<GetVersionRequest>,
    &CheckMessage<GetVersionReply>,
    &CheckMessage<GetSystemInfoRequest>,
    &CheckMessage<GetSystemInfoReply>,
    &CheckMessage<CreateProcessRequest>,
    &CheckMessage<CreateProcessReply>,
    &CheckMessage<RegOpenKeyRequest>,
    &CheckMessage<RegOpenKeyReply>,
    &CheckMessage<RegQueryValueRequest>,
    &CheckMessage<RegQueryValueReply>,
    &CheckMessage<RegCloseKeyRequest>,
    &CheckMessage<RegCloseKeyReply>,
    &CheckMessage<InvokeRequest>,
    &CheckMessage<InvokeReply>,
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> input(data, size);
    CheckFrames(input);
    if (!input.empty())
        kMessageChecks[input[0] % std::size(kMessageChecks)](input.subspan(1));
    return 0;
}
