#include "PngDecoder.h"

#include "BmpCheck.h"

#include <libdeflate.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace gd::codec {
namespace {

constexpr unsigned char kSignature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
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
    std::unique_ptr<libdeflate_decompressor, DecompressorFree> decompressor { libdeflate_alloc_decompressor() };
    std::vector<unsigned char> stream; // the IDAT chunks joined, when there are several
    std::vector<unsigned char> rows; // filter byte and RGB bytes of every row
};

Scratch& ThreadScratch()
{
    thread_local Scratch scratch;
    return scratch;
}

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
        for (std::size_t i = kChannels; i < size; ++i)
            row[i] = static_cast<unsigned char>(row[i] + row[i - kChannels]);
        return true;
    case 2:
        if (above)
            for (std::size_t i = 0; i < size; ++i)
                row[i] = static_cast<unsigned char>(row[i] + above[i]);
        return true;
    case 3:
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

} // namespace

bool DecodePlainPng(QByteArrayView data, QImage& picture)
{
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    const std::size_t size = static_cast<std::size_t>(data.size());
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
        if (length > size - at - 12)
            return false;
        const unsigned char* body = p + at + 8;
        if (BE32(body + length) != libdeflate_crc32(0, type, 4 + std::size_t { length }))
            return false;
        const bool isIdat = std::memcmp(type, "IDAT", 4) == 0;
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
        if (!isIdat && idats > 0)
            idatsDone = true;
        at += 12 + std::size_t { length };
    }
    if (idats == 0 || at != size || width == 0 || height == 0 || width > kMaxPictureSide || height > kMaxPictureSide
        || std::uint64_t { width } * height > static_cast<std::uint64_t>(kMaxPicturePixels))
        return false;
    if (idats > 1) {
        stream = scratch.stream.data();
        streamSize = scratch.stream.size();
    }

    const std::size_t rowBytes = std::size_t { width } * kChannels;
    const std::size_t rawSize = (rowBytes + 1) * height;
    scratch.rows.resize(rawSize);
    std::size_t usedIn = 0;
    std::size_t usedOut = 0;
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
    if (picture.size() != shape || picture.format() != QImage::Format_RGB32)
        picture = QImage(shape, QImage::Format_RGB32);
    if (picture.isNull())
        return false;
    for (std::size_t y = 0; y < height; ++y) {
        const unsigned char* in = scratch.rows.data() + y * (rowBytes + 1) + 1;
        auto* out = reinterpret_cast<QRgb*>(picture.scanLine(static_cast<int>(y)));
        for (std::size_t x = 0; x < width; ++x)
            out[x] = qRgb(in[3 * x], in[3 * x + 1], in[3 * x + 2]);
    }
    return true;
}

} // namespace gd::codec
