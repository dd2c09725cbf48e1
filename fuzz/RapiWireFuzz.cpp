// Fuzz target for the wire protocol's decoders: frames, payload items and the handshake's
// identity must never read past their input, whatever it holds.

#include "RapiWire.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

using namespace gd::activesync;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::span<const std::uint8_t> input(data, size);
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
        // What decodes must encode to the same bytes.
        const std::vector<std::uint8_t> again = EncodeFrame(frame);
        if (again.size() != consumed || !std::equal(again.begin(), again.end(), input.begin()))
            __builtin_trap();
        input = input.subspan(consumed);
    }
    return 0;
}
