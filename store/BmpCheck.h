#pragma once
// Checks a BMP file image from outside (every picture the device sends, every .bmp file the
// user opens) before any decoder sees it. All arithmetic is 64-bit, so no declared size can
// wrap around into something that looks small.

#include <QByteArrayView>

#include <cstdint>

namespace gd::codec {

enum class BmpProblem {
    None,
    TooShort, // shorter than the file header and the info header
    BadMagic, // not "BM"
    BadHeaderSize, // info header size not 40, 52, 56, 108 or 124, or past the end
    BadPlanes, // planes not 1
    BadBitsPerPixel, // not 1, 4, 8, 16, 24 or 32
    BadCompression, // not uncompressed (bit fields only with 16 or 32 bits)
    BadWidth, // width not above 0
    BadHeight, // height 0 or INT32_MIN
    TooLarge, // more pixels or a wider side than a picture may have
    BadPalette, // colour table larger than the depth allows or outside the data
    PixelsOutside, // pixel offset or rows (stride x height) past the end of the data
};

// Largest side and pixel count a decoded picture may have; a 32-bit picture of the largest
// size stays within the decoder's allocation limit (see PictureDecoder.h).
inline constexpr std::int64_t kMaxPictureSide = 16384;
inline constexpr std::int64_t kMaxPicturePixels = std::int64_t { 8192 } * 8192;

BmpProblem CheckBmp(QByteArrayView data);

} // namespace gd::codec
