#include "CapturePngWriter.h"

#include "BmpCheck.h"

#include <QSaveFile>

#include <libdeflate.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace gd::device {
namespace {

constexpr int kDeflateLevel = 6;

std::uint32_t U32(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8
        | static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

std::uint16_t U16(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<std::uint16_t>(b[0] | b[1] << 8);
}

void PutBE32(unsigned char* p, std::uint32_t v)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

bool WriteChunk(QSaveFile& file, const char type[4], const unsigned char* data, std::size_t size)
{
    unsigned char head[8];
    PutBE32(head, static_cast<std::uint32_t>(size));
    std::memcpy(head + 4, type, 4);
    std::uint32_t crc = libdeflate_crc32(0, type, 4);
    if (size > 0) // a null buffer would restart the checksum
        crc = libdeflate_crc32(crc, data, size);
    unsigned char tail[4];
    PutBE32(tail, crc);
    return file.write(reinterpret_cast<const char*>(head), 8) == 8
        && (size == 0 || file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) == qint64(size))
        && file.write(reinterpret_cast<const char*>(tail), 4) == 4;
}

struct CompressorFree {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

} // namespace

PngWriteResult WriteCapturePng(const QString& path, QByteArrayView bmp)
{
    if (gd::codec::CheckBmp(bmp) != gd::codec::BmpProblem::None)
        return PngWriteResult::NotDeviceLayout;
    const char* d = bmp.data();
    const std::uint32_t offset = U32(d + 10);
    const std::int32_t width = static_cast<std::int32_t>(U32(d + 18));
    const std::int32_t rawHeight = static_cast<std::int32_t>(U32(d + 22));
    if (U32(d + 14) != 40 || U16(d + 28) != 24 || U32(d + 30) != 0 || width <= 0 || rawHeight == 0)
        return PngWriteResult::NotDeviceLayout;
    const bool bottomUp = rawHeight > 0;
    const std::size_t height
        = bottomUp ? static_cast<std::size_t>(rawHeight) : static_cast<std::size_t>(-std::int64_t { rawHeight });
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    const std::size_t stride = (rowBytes + 3) & ~std::size_t { 3 };
    // CheckBmp has made sure the rows lie inside the data.
    if (offset + stride * height > static_cast<std::size_t>(bmp.size()))
        return PngWriteResult::NotDeviceLayout;

    // Filter type 0 on every row, BGR turned into RGB.
    std::vector<unsigned char> raw((rowBytes + 1) * height);
    for (std::size_t y = 0; y < height; ++y) {
        const std::size_t source = bottomUp ? height - 1 - y : y;
        const auto* in = reinterpret_cast<const unsigned char*>(d + offset + source * stride);
        unsigned char* out = raw.data() + y * (rowBytes + 1);
        out[0] = 0;
        ++out;
        for (std::size_t x = 0; x < rowBytes; x += 3) {
            out[x] = in[x + 2];
            out[x + 1] = in[x + 1];
            out[x + 2] = in[x];
        }
    }

    const std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(libdeflate_alloc_compressor(kDeflateLevel));
    if (!compressor)
        return PngWriteResult::Failed;
    std::vector<unsigned char> packed(libdeflate_zlib_compress_bound(compressor.get(), raw.size()));
    const std::size_t packedSize
        = libdeflate_zlib_compress(compressor.get(), raw.data(), raw.size(), packed.data(), packed.size());
    if (packedSize == 0)
        return PngWriteResult::Failed;

    unsigned char header[13];
    PutBE32(header, static_cast<std::uint32_t>(width));
    PutBE32(header + 4, static_cast<std::uint32_t>(height));
    header[8] = 8; // bits per channel
    header[9] = 2; // RGB
    header[10] = header[11] = header[12] = 0; // deflate, adaptive filtering, no interlace

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return PngWriteResult::Failed;
    static const unsigned char kSignature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
    const bool ok = file.write(reinterpret_cast<const char*>(kSignature), 8) == 8
        && WriteChunk(file, "IHDR", header, sizeof header) && WriteChunk(file, "IDAT", packed.data(), packedSize)
        && WriteChunk(file, "IEND", nullptr, 0);
    if (!ok) {
        file.cancelWriting();
        return PngWriteResult::Failed;
    }
    return file.commit() ? PngWriteResult::Written : PngWriteResult::Failed;
}

} // namespace gd::device
