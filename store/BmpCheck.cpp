/*
 * Checks a BMP file image in memory by reading fixed little-endian fields of the file header and
 * info header. The checks run one after another and return the first problem found, so each can
 * rely on the ones before it. The length check at the start ensures every fixed field read, up to
 * offset 50, lies inside the data. The header size, palette and pixel rows are then checked
 * against the data's length in 64-bit arithmetic.
 */
#include "BmpCheck.h"

#include <limits>

namespace gd::codec {

namespace {

// The "BM" mark, file size, reserved words and pixel offset.
constexpr std::int64_t kFileHeaderSize = 14;

std::uint32_t U32(QByteArrayView d, qsizetype at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(d.data()) + at;
    return std::uint32_t { p[0] } | std::uint32_t { p[1] } << 8 | std::uint32_t { p[2] } << 16
        | std::uint32_t { p[3] } << 24;
}

std::uint16_t U16(QByteArrayView d, qsizetype at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(d.data()) + at;
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

bool KnownHeaderSize(std::uint32_t size)
{
    return size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

} // namespace

BmpProblem CheckBmp(QByteArrayView data)
{
    const std::int64_t size = data.size();
    if (size < kFileHeaderSize + 40)
        return BmpProblem::TooShort;
    if (data[0] != 'B' || data[1] != 'M')
        return BmpProblem::BadMagic;

    const std::int64_t pixelOffset = U32(data, 10);
    const std::int64_t headerSize = U32(data, 14);
    // Ensures the whole info header lies inside the data.
    if (!KnownHeaderSize(static_cast<std::uint32_t>(headerSize)) || kFileHeaderSize + headerSize > size)
        return BmpProblem::BadHeaderSize;

    const auto width = static_cast<std::int32_t>(U32(data, 18));
    const auto height = static_cast<std::int32_t>(U32(data, 22));
    const std::uint16_t planes = U16(data, 26);
    const std::uint16_t bits = U16(data, 28);
    const std::uint32_t compression = U32(data, 30);
    const std::int64_t coloursUsed = U32(data, 46);

    if (planes != 1)
        return BmpProblem::BadPlanes;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return BmpProblem::BadBitsPerPixel;
    // 0: uncompressed; 3: bit fields, which only 16- and 32-bit pictures may have. The run
    // length forms are refused: nothing of ours writes them and they are the usual attack.
    if (!(compression == 0 || (compression == 3 && (bits == 16 || bits == 32))))
        return BmpProblem::BadCompression;
    if (width <= 0)
        return BmpProblem::BadWidth;
    // INT32_MIN is refused because its negation does not fit in 32 bits.
    if (height == 0 || height == std::numeric_limits<std::int32_t>::min())
        return BmpProblem::BadHeight;

    // A negative height means top-down rows; only the row count matters here.
    const std::int64_t rows = height < 0 ? -std::int64_t { height } : std::int64_t { height };
    if (width > kMaxPictureSide || rows > kMaxPictureSide || std::int64_t { width } * rows > kMaxPicturePixels)
        return BmpProblem::TooLarge;

    // Bit-field masks follow a 40-byte header as three extra words.
    std::int64_t tableStart = kFileHeaderSize + headerSize;
    // Three 4-byte masks.
    if (compression == 3 && headerSize == 40)
        tableStart += 12;
    std::int64_t paletteEntries = 0;
    if (bits <= 8) {
        // Example: 4 bits allow 16 entries; a count of 0 means all 16, and a count of 20 is
        // refused.
        const std::int64_t maxEntries = std::int64_t { 1 } << bits;
        if (coloursUsed > maxEntries)
            return BmpProblem::BadPalette;
        paletteEntries = coloursUsed == 0 ? maxEntries : coloursUsed;
    } else if (coloursUsed > 256) {
        return BmpProblem::BadPalette;
    }
    if (tableStart + paletteEntries * 4 > size)
        return BmpProblem::BadPalette;

    // Rows are padded to 4 bytes: width 3 at 24 bits gives (72 + 31) / 32 × 4 = 12 bytes, 9 of
    // pixels and 3 of padding.
    const std::int64_t stride = (std::int64_t { width } * bits + 31) / 32 * 4;
    // pixelOffset ≤ size is checked first, so size − pixelOffset is never negative.
    if (pixelOffset < tableStart || pixelOffset > size || stride * rows > size - pixelOffset)
        return BmpProblem::PixelsOutside;
    return BmpProblem::None;
}

} // namespace gd::codec
