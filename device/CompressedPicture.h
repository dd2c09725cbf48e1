#pragma once
// The transfer format of a capture: a 32-bit little-endian unpacked size U followed by one
// zlib stream of a BMP file image. Everything in it comes from the device and is checked
// before it is believed.

#include "WinTypes.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace gd::device {

// The largest screen a capture is accepted for: 2048 pixels a side (handheld screens are
// far smaller; the largest emulated one is 800 pixels). Its 24-bit BMP file image bounds U,
// and zlib's worst case for that bounds the compressed length N.
inline constexpr std::uint64_t kMaxScreenSide = 2048;
inline constexpr std::uint64_t kMaxPictureBytes = 54 + kMaxScreenSide * 3 * kMaxScreenSide;
inline constexpr std::uint64_t kMaxCompressedBytes
    = 4 + kMaxPictureBytes + (kMaxPictureBytes >> 12) + (kMaxPictureBytes >> 14) + 11;

enum class UnpackResult {
    Ok,
    TooShort, // N below 4: no room for the size word
    EmptyPicture, // U is zero
    TooLarge, // U above kMaxPictureBytes
    NoMemory,
    ZlibError, // the stream is damaged or unpacks to more than U
    ShortPicture, // the stream ended before U bytes
    TrailingData, // bytes follow the end of the zlib stream
};

// Unpacks a CompressedPicture of nSize bytes into picture (exactly U bytes on success).
// Reads no byte outside [pData, pData + nSize) and writes none outside the picture.
UnpackResult UnpackCompressedPicture(const BYTE* pData, std::size_t nSize, QByteArray& picture);

// A log sentence for a failed unpack (not for ZlibError, whose line the callers choose).
const char* UnpackProblemText(UnpackResult result);

} // namespace gd::device
