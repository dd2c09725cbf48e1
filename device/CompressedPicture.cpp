/*
 * Turns a device's CompressedPicture into exactly the BMP bytes it announces, or into a reason it
 * was refused, and gives each refusal a log sentence. The size word is read and bounded before any
 * memory is taken. The picture is cleared on every path that does not end in Ok, so a caller never
 * holds a partial image.
 */
#include "CompressedPicture.h"

#include <libdeflate.h>

#include <new>

namespace gd::device {

UnpackResult UnpackCompressedPicture(const BYTE* pData, std::size_t nSize, QByteArray& picture)
{
    picture.clear();
    if (!pData || nSize < 4)
        return UnpackResult::TooShort;
    // The size word is little-endian whatever the host: the bytes 0x36, 0x00, 0x01, 0x00 give U =
    // 0x00010036, that is 65590.
    const std::uint32_t unpacked = static_cast<std::uint32_t>(pData[0]) | static_cast<std::uint32_t>(pData[1]) << 8
        | static_cast<std::uint32_t>(pData[2]) << 16 | static_cast<std::uint32_t>(pData[3]) << 24;
    if (unpacked == 0)
        return UnpackResult::EmptyPicture;
    if (unpacked > kMaxPictureBytes)
        return UnpackResult::TooLarge;
    try {
        // The buffer is exactly U bytes and is also the decompressor's output limit, so a stream
        // that unpacks to more than U fails instead of writing past it.
        picture.resize(static_cast<qsizetype>(unpacked));
    } catch (const std::bad_alloc&) {
        return UnpackResult::NoMemory;
    }
    // libdeflate unpacks the RFC 1950 stream (checksum included) about twice as fast as
    // zlib's uncompress, and tells how much input and output it used.
    libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
    if (!decompressor) {
        picture.clear();
        return UnpackResult::NoMemory;
    }
    // With both counters passed, libdeflate reports success for a stream that stops before U bytes
    // or is followed by more input. The checks below turn those cases into their own results,
    // testing the short picture before trailing data.
    std::size_t consumed = 0;
    std::size_t produced = 0;
    const libdeflate_result z = libdeflate_zlib_decompress_ex(
        decompressor, pData + 4, nSize - 4, picture.data(), unpacked, &consumed, &produced);
    libdeflate_free_decompressor(decompressor);
    UnpackResult result = UnpackResult::Ok;
    if (z != LIBDEFLATE_SUCCESS) // damaged, cut short, or more than U bytes
        result = UnpackResult::ZlibError;
    else if (produced != unpacked)
        result = UnpackResult::ShortPicture;
    else if (consumed != nSize - 4)
        result = UnpackResult::TrailingData;
    if (result != UnpackResult::Ok)
        picture.clear();
    return result;
}

const char* UnpackProblemText(UnpackResult result)
{
    switch (result) {
    case UnpackResult::Ok:
        return "";
    case UnpackResult::TooShort:
        return "Failed to read image: the data is shorter than its 4-byte size";
    case UnpackResult::EmptyPicture:
        return "Failed to read image: the announced image size is 0";
    case UnpackResult::TooLarge:
        return "Failed to read image: the announced image size is larger than a screen of 2048 x 2048 pixels";
    case UnpackResult::NoMemory:
        return "Failed to read image: out of memory";
    case UnpackResult::ZlibError:
        return "Failed to uncompress image";
    case UnpackResult::ShortPicture:
        return "Failed to uncompress image: it is shorter than its announced size";
    case UnpackResult::TrailingData:
        return "Failed to uncompress image: data follows the compressed image";
    }
    // Reached only for a value that is none of the enumerators.
    return "";
}

} // namespace gd::device
