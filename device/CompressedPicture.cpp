#include "CompressedPicture.h"

#include <zlib.h>

#include <new>

namespace gd::device {

UnpackResult UnpackCompressedPicture(const BYTE* pData, std::size_t nSize, QByteArray& picture)
{
    picture.clear();
    if (!pData || nSize < 4)
        return UnpackResult::TooShort;
    const std::uint32_t unpacked = static_cast<std::uint32_t>(pData[0]) | static_cast<std::uint32_t>(pData[1]) << 8
        | static_cast<std::uint32_t>(pData[2]) << 16 | static_cast<std::uint32_t>(pData[3]) << 24;
    if (unpacked == 0)
        return UnpackResult::EmptyPicture;
    if (unpacked > kMaxPictureBytes)
        return UnpackResult::TooLarge;
    try {
        picture.resize(static_cast<qsizetype>(unpacked));
    } catch (const std::bad_alloc&) {
        return UnpackResult::NoMemory;
    }
    uLongf produced = unpacked;
    uLong consumed = static_cast<uLong>(nSize - 4);
    const int z = uncompress2(reinterpret_cast<Bytef*>(picture.data()), &produced, pData + 4, &consumed);
    UnpackResult result = UnpackResult::Ok;
    if (z != Z_OK) // damaged, cut short, or more than U bytes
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
    return "";
}

} // namespace gd::device
