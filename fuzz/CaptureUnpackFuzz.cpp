// Fuzz target for the capture transfer format (device/CompressedPicture.h): the 32-bit size U
// and the zlib stream that the stream form, the buffer form and the Smartphone link deliver.
// Whatever the bytes, the unpack reads none outside them, and succeeds exactly when zlib's own
// decoder takes the stream whole and gives exactly U bytes, and then with the same bytes.

#include "CompressedPicture.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

using gd::device::UnpackResult;

namespace {

// zlib's view of the same data: true when the stream ends exactly at the end of the data and
// gives exactly U bytes, which are then in `out`.
bool ZlibTakesWhole(const std::uint8_t* data, std::size_t size, std::uint32_t unpacked, std::unique_ptr<Bytef[]>& out)
{
    out.reset(new Bytef[unpacked]);
    uLongf produced = unpacked;
    uLong consumed = static_cast<uLong>(size - 4);
    const int z = uncompress2(out.get(), &produced, data + 4, &consumed);
    return z == Z_OK && produced == unpacked && consumed == size - 4;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QByteArray picture;
    const UnpackResult result = gd::device::UnpackCompressedPicture(data, size, picture);
    if (result != UnpackResult::Ok) {
        if (!picture.isEmpty())
            __builtin_trap();
        if (result == UnpackResult::TooShort || result == UnpackResult::EmptyPicture || result == UnpackResult::TooLarge
            || result == UnpackResult::NoMemory)
            return 0;
    }
    const std::uint32_t unpacked = static_cast<std::uint32_t>(data[0]) | static_cast<std::uint32_t>(data[1]) << 8
        | static_cast<std::uint32_t>(data[2]) << 16 | static_cast<std::uint32_t>(data[3]) << 24;
    std::unique_ptr<Bytef[]> expected;
    const bool whole = ZlibTakesWhole(data, size, unpacked, expected);
    if (whole != (result == UnpackResult::Ok))
        __builtin_trap();
    if (whole
        && (picture.size() != static_cast<qsizetype>(unpacked)
            || std::memcmp(picture.constData(), expected.get(), unpacked) != 0))
        __builtin_trap();
    return 0;
}
