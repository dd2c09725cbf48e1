/*
 * A fast decoder for the plain PNG files only: 8-bit RGB, not interlaced, with nothing but IHDR,
 * IDAT and IEND chunks. Any other file returns false so that Qt's reader can decode it instead.
 * The decoder walks the chunks and checks each CRC, joins several IDATs in per-thread scratch,
 * inflates the whole zlib stream with libdeflate into a buffer of the exact size, undoes the row
 * filters in place, and converts the rows into an RGB32 picture, reusing the caller's memory when
 * the size and format already match.
 */
#include "PngDecoder.h"

#include "BmpCheck.h"

#include <libdeflate.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace gd::codec {
namespace {

constexpr unsigned char kSignature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
// Bytes per pixel; it is also the distance to the left neighbour used by the filters.
constexpr std::size_t kChannels = 3; // RGB, 8 bits each

std::uint32_t BE32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16
        | static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]);
}

struct DecompressorFree {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// Kept per thread: a thread that decodes file after file allocates nothing but the pictures.
struct Scratch {
    // Null when the allocation fails; DecodePlainPng checks for that.
    std::unique_ptr<libdeflate_decompressor, DecompressorFree> decompressor { libdeflate_alloc_decompressor() };
    // Used only when there are two or more IDATs; a single IDAT is inflated straight from the
    // input.
    std::vector<unsigned char> stream; // the IDAT chunks joined, when there are several
    std::vector<unsigned char> rows; // filter byte and RGB bytes of every row
};

Scratch& ThreadScratch()
{
    thread_local Scratch scratch;
    return scratch;
}

#if defined(__x86_64__)
// The pixels it converted, from the first on.
__attribute__((target("ssse3"))) std::size_t ToPixelsSsse3(const unsigned char* in, QRgb* out, std::size_t width)
{
    // Each source R, G, B becomes B, G, R, and the byte indexed -1 comes out zero; the OR with
    // opaque then sets it to 0xff. That gives QRgb 0xffRRGGBB in little-endian order.
    const __m128i order = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xff000000u));
    std::size_t x = 0;
    // x + 6 <= width keeps the 16-byte load inside the row. With a width of 10, x = 0 reads bytes
    // 0 to 15 and x = 4 reads 12 to 27 of the 30; at x = 8 the loop stops and the scalar loop
    // converts the last 2 pixels.
    for (; x + 6 <= width; x += 4) {
        const __m128i rgb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_or_si128(_mm_shuffle_epi8(rgb, order), opaque));
    }
    return x;
}
#endif

// Returns the neighbour closest to a + b - c, with ties going to a and then b. For a = 10, b = 20,
// c = 15, p is 15, so c is returned.
unsigned char Paeth(unsigned char a, unsigned char b, unsigned char c)
{
    const int p = a + b - c;
    const int pa = p > a ? p - a : a - p;
    const int pb = p > b ? p - b : b - p;
    const int pc = p > c ? p - c : c - p;
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

// Undoes the row's filter in place; `above` is the previous row's bytes after its own filter was
// undone (null for the first row). False for an unknown filter type.
bool Unfilter(unsigned char type, unsigned char* row, const unsigned char* above, std::size_t size)
{
    switch (type) {
    case 0:
        return true;
    case 1:
        // The first pixel's bytes have no left neighbour and stay as they are.
        for (std::size_t i = kChannels; i < size; ++i)
            row[i] = static_cast<unsigned char>(row[i] + row[i - kChannels]);
        return true;
    case 2:
        // On the first row, Up adds zero, so nothing changes.
        if (above)
            for (std::size_t i = 0; i < size; ++i)
                row[i] = static_cast<unsigned char>(row[i] + above[i]);
        return true;
    case 3:
        // The sum is taken as unsigned, so it can reach 510 without wrapping before the halving.
        for (std::size_t i = 0; i < size; ++i) {
            const unsigned left = i >= kChannels ? row[i - kChannels] : 0;
            const unsigned up = above ? above[i] : 0;
            row[i] = static_cast<unsigned char>(row[i] + ((left + up) >> 1));
        }
        return true;
    case 4:
        for (std::size_t i = 0; i < size; ++i) {
            const unsigned char left = i >= kChannels ? row[i - kChannels] : 0;
            const unsigned char up = above ? above[i] : 0;
            const unsigned char corner = above && i >= kChannels ? above[i - kChannels] : 0;
            row[i] = static_cast<unsigned char>(row[i] + Paeth(left, up, corner));
        }
        return true;
    default:
        return false;
    }
}

// A row of RGB bytes as opaque 0xffRRGGBB pixels.
void ToPixels(const unsigned char* in, QRgb* out, std::size_t width)
{
    std::size_t x = 0;
#if defined(__x86_64__)
    // Four pixels at a time where the processor shuffles bytes; the loads of 16 bytes stay
    // inside the row.
    static const bool shuffles = __builtin_cpu_supports("ssse3");
    if (shuffles)
        x = ToPixelsSsse3(in, out, width);
#endif
    for (; x < width; ++x)
        out[x] = qRgb(in[3 * x], in[3 * x + 1], in[3 * x + 2]);
}

} // namespace

bool DecodePlainPng(QByteArrayView data, QImage& picture)
{
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    const std::size_t size = static_cast<std::size_t>(data.size());
    // 8 bytes of signature plus a 25-byte IHDR chunk (12 bytes of framing and 13 of data) is the
    // shortest input worth reading.
    if (size < 8 + 25 || std::memcmp(p, kSignature, 8) != 0)
        return false;

    Scratch& scratch = ThreadScratch();
    if (!scratch.decompressor)
        return false;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    const unsigned char* stream = nullptr; // the zlib stream: one IDAT's data, or the joined ones
    std::size_t streamSize = 0;
    int idats = 0;
    bool ended = false;
    bool idatsDone = false; // IDAT chunks must follow one another
    std::size_t at = 8;
    for (bool first = true; !ended; first = false) {
        if (size - at < 12)
            return false;
        const std::uint32_t length = BE32(p + at);
        const unsigned char* type = p + at + 4;
        // Comparing against the bytes that remain, rather than adding to at, cannot overflow, and
        // it keeps the body and CRC inside the data.
        if (length > size - at - 12)
            return false;
        const unsigned char* body = p + at + 8;
        // The CRC covers the type and the body.
        if (BE32(body + length) != libdeflate_crc32(0, type, 4 + std::size_t { length }))
            return false;
        const bool isIdat = std::memcmp(type, "IDAT", 4) == 0;
        // IHDR must come first, and only first.
        if (first != (std::memcmp(type, "IHDR", 4) == 0))
            return false;
        if (first) {
            // 8 bits, RGB, deflate, adaptive filtering, not interlaced.
            if (length != 13 || body[8] != 8 || body[9] != 2 || body[10] != 0 || body[11] != 0 || body[12] != 0)
                return false;
            width = BE32(body);
            height = BE32(body + 4);
        } else if (isIdat) {
            if (idatsDone)
                return false;
            // The first IDAT is pointed at, not copied. A second one copies the first into
            // scratch, and each further one is appended there.
            if (++idats == 1) {
                stream = body;
                streamSize = length;
            } else {
                if (idats == 2)
                    scratch.stream.assign(stream, stream + streamSize);
                scratch.stream.insert(scratch.stream.end(), body, body + length);
            }
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            ended = true;
        } else {
            return false; // another chunk: Qt's decoder reads what it means
        }
        // Once another chunk has followed the IDATs, a later IDAT is refused.
        if (!isIdat && idats > 0)
            idatsDone = true;
        at += 12 + std::size_t { length };
    }
    // Data after IEND, a missing IDAT, or a size outside the limits refuses the file.
    if (idats == 0 || at != size || width == 0 || height == 0 || width > kMaxPictureSide || height > kMaxPictureSide
        || std::uint64_t { width } * height > static_cast<std::uint64_t>(kMaxPicturePixels))
        return false;
    if (idats > 1) {
        stream = scratch.stream.data();
        streamSize = scratch.stream.size();
    }

    const std::size_t rowBytes = std::size_t { width } * kChannels;
    // Each row carries a leading filter byte; a width of 100 gives 301 bytes per row.
    const std::size_t rawSize = (rowBytes + 1) * height;
    scratch.rows.resize(rawSize);
    std::size_t usedIn = 0;
    std::size_t usedOut = 0;
    // The stream must be used up and must fill rawSize exactly; a shorter or longer stream is
    // refused.
    if (libdeflate_zlib_decompress_ex(
            scratch.decompressor.get(), stream, streamSize, scratch.rows.data(), rawSize, &usedIn, &usedOut)
            != LIBDEFLATE_SUCCESS
        || usedIn != streamSize || usedOut != rawSize)
        return false;

    const unsigned char* above = nullptr;
    for (std::size_t y = 0; y < height; ++y) {
        unsigned char* row = scratch.rows.data() + y * (rowBytes + 1);
        if (!Unfilter(row[0], row + 1, above, rowBytes))
            return false;
        above = row + 1;
    }

    const QSize shape(static_cast<int>(width), static_cast<int>(height));
    // A picture passed in with the same size and format keeps its memory; anything else is
    // allocated anew.
    if (picture.size() != shape || picture.format() != QImage::Format_RGB32)
        picture = QImage(shape, QImage::Format_RGB32);
    // A failed allocation gives a null image.
    if (picture.isNull())
        return false;
    for (std::size_t y = 0; y < height; ++y) {
        const unsigned char* in = scratch.rows.data() + y * (rowBytes + 1) + 1;
        ToPixels(in, reinterpret_cast<QRgb*>(picture.scanLine(static_cast<int>(y))), width);
    }
    return true;
}

} // namespace gd::codec
