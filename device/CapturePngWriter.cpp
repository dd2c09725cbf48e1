#include "CapturePngWriter.h"

#include "BmpCheck.h"
#include "FileWrites.h"
#include "Folders.h"
#include "ParallelDeflate.h"
#include "UniqueFd.h"

#include <bit>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <libdeflate.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace gd::device {
namespace {

// zlib's quickest level: the compression is most of a store's time, and more effort buys little
// on flat colours (a QVGA capture: 11.7 KB in 0.43 ms of one core at 1, 11.3 KB in 0.46 ms at
// 3, 10.2 KB in 2 ms at 6; a default PNG of Qt's takes 14.1 KB). The files inflate quickly too:
// 41 microseconds for the QVGA capture, against 100 for the same rows deflated by libdeflate.
constexpr int kDeflateLevel = 1;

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

thread_local int t_nTransientScopes = 0;
thread_local KeepWrittenPicture* t_pKeep = nullptr; // the innermost scope of this thread

// One row of BMP pixels (B, G, R bytes) as Qt's PNG decoder gives them: opaque 0xffRRGGBB.
void ToDecodedPixels(const unsigned char* in, QRgb* out, std::size_t width)
{
    static_assert(std::endian::native == std::endian::little);
    std::size_t x = 0;
    // Four pixels from three words (b0 g0 r0 b1 | g1 r1 b2 g2 | r2 b3 g3 r3), each pixel's B, G, R
    // already in the order of the 32-bit value's low bytes.
    for (; x + 4 <= width; x += 4) {
        std::uint32_t w[3];
        std::memcpy(w, in + 3 * x, sizeof w);
        out[x] = w[0] | 0xff000000u;
        out[x + 1] = w[0] >> 24 | w[1] << 8 | 0xff000000u;
        out[x + 2] = w[1] >> 16 | w[2] << 16 | 0xff000000u;
        out[x + 3] = w[2] >> 8 | 0xff000000u;
    }
    for (; x < width; ++x)
        out[x] = qRgb(in[3 * x + 2], in[3 * x + 1], in[3 * x]);
}

// A PNG chunk: length, type, data and the checksum of type and data.
void AppendChunk(std::vector<unsigned char>& out, const char type[4], const unsigned char* data, std::size_t size)
{
    unsigned char head[8];
    PutBE32(head, static_cast<std::uint32_t>(size));
    std::memcpy(head + 4, type, 4);
    out.insert(out.end(), head, head + 8);
    std::uint32_t crc = libdeflate_crc32(0, type, 4);
    if (size > 0) { // a null buffer would restart the checksum
        out.insert(out.end(), data, data + size);
        crc = libdeflate_crc32(crc, data, size);
    }
    unsigned char tail[4];
    PutBE32(tail, crc);
    out.insert(out.end(), tail, tail + 4);
}

// The whole file straight into the file at path, never through a link, unsynced.
// Opened without O_TRUNC, and cut only when it was longer: ext4 takes a truncation to zero
// followed by writes for a file being replaced and writes it out when it is closed, and then
// deleting it (the next frame deletes this one) waits for the disk to discard its blocks.
bool WriteTransient(const QString& path, QByteArrayView bytes)
{
    gd::desktop::UniqueFd fd(gd::desktop::OpenNoFollow(path, O_WRONLY | O_CREAT));
    if (fd.get() < 0)
        return false;
    std::size_t done = 0;
    while (done < static_cast<std::size_t>(bytes.size())) {
        const ssize_t n = ::write(fd.get(), bytes.data() + done, static_cast<std::size_t>(bytes.size()) - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    struct stat info { };
    if (::fstat(fd.get(), &info) != 0)
        return false;
    if (static_cast<std::uint64_t>(info.st_size) > static_cast<std::uint64_t>(bytes.size())
        && ::ftruncate(fd.get(), static_cast<off_t>(bytes.size())) != 0)
        return false;
    // The close is checked too: a file system may report a failed write-back only there.
    return ::close(fd.release()) == 0;
}

// What a write needs besides the picture, kept per thread from one capture to the next: a
// thread that captures again and again (live mode) then neither allocates nor faults in some
// megabytes of fresh pages for every frame.
struct Scratch {
    std::vector<unsigned char> raw; // filter bytes and RGB rows
    std::vector<unsigned char> packed; // the zlib stream of the rows
    std::vector<unsigned char> png; // the whole file
};

Scratch& ThreadScratch()
{
    thread_local Scratch scratch;
    return scratch;
}

} // namespace

PngWriteResult EncodeCapturePng(QByteArrayView bmp, QByteArrayView& file, QImage* pDecoded)
{
    file = {};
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

    // Filter type 0 on every row, BGR turned into RGB; for a scope that keeps the picture, the
    // same rows as the decoder's 32-bit pixels (opaque 0xffRRGGBB), while they are in cache.
    // The rows are made piece by piece where the compressor takes them, on its threads.
    QImage picture;
    if (pDecoded)
        picture = QImage(width, static_cast<int>(height), QImage::Format_RGB32); // null when out of memory
    uchar* pictureBits = picture.isNull() ? nullptr : picture.bits(); // detached here, once
    const qsizetype pictureStride = picture.bytesPerLine();
    Scratch& scratch = ThreadScratch();
    std::vector<unsigned char>& raw = scratch.raw;
    raw.resize((rowBytes + 1) * height);
    const auto makeRows = [&](std::size_t begin, std::size_t end) {
        for (std::size_t y = begin / (rowBytes + 1); y < end / (rowBytes + 1); ++y) {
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
            if (pictureBits)
                ToDecodedPixels(in, reinterpret_cast<QRgb*>(pictureBits + static_cast<std::size_t>(pictureStride) * y),
                    static_cast<std::size_t>(width));
        }
    };
    std::vector<unsigned char>& packed = scratch.packed;
    if (!gd::store::ParallelZlibCompress(raw.data(), raw.size(), rowBytes + 1, kDeflateLevel, packed, makeRows))
        return PngWriteResult::Failed;
    const std::size_t packedSize = packed.size();

    unsigned char header[13];
    PutBE32(header, static_cast<std::uint32_t>(width));
    PutBE32(header + 4, static_cast<std::uint32_t>(height));
    header[8] = 8; // bits per channel
    header[9] = 2; // RGB
    header[10] = header[11] = header[12] = 0; // deflate, adaptive filtering, no interlace

    static const unsigned char kSignature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
    std::vector<unsigned char>& png = scratch.png;
    png.assign(kSignature, kSignature + 8);
    png.reserve(8 + 25 + packedSize + 12 + 12);
    AppendChunk(png, "IHDR", header, sizeof header);
    AppendChunk(png, "IDAT", packed.data(), packedSize);
    AppendChunk(png, "IEND", nullptr, 0);
    file = QByteArrayView(reinterpret_cast<const char*>(png.data()), static_cast<qsizetype>(png.size()));
    if (pDecoded)
        *pDecoded = std::move(picture);
    return PngWriteResult::Written;
}

PngWriteResult WriteCapturePng(const QString& path, QByteArrayView bmp)
{
    KeepWrittenPicture::Record({}, {}); // nothing kept unless this write succeeds
    QByteArrayView file;
    QImage picture;
    const PngWriteResult encoded = EncodeCapturePng(bmp, file, KeepWrittenPicture::Wanted() ? &picture : nullptr);
    if (encoded != PngWriteResult::Written)
        return encoded;
    const bool ok = TransientCaptureWrites::Active()
        ? WriteTransient(path, file)
        : !gd::desktop::WriteFileReplacing(path, file, 0644, true).Failed();
    if (!ok)
        return PngWriteResult::Failed;
    KeepWrittenPicture::Record(path, std::move(picture));
    return PngWriteResult::Written;
}

TransientCaptureWrites::TransientCaptureWrites()
{
    ++t_nTransientScopes;
}

TransientCaptureWrites::~TransientCaptureWrites()
{
    --t_nTransientScopes;
}

bool TransientCaptureWrites::Active()
{
    return t_nTransientScopes > 0;
}

KeepWrittenPicture::KeepWrittenPicture()
    : m_pOuter(t_pKeep)
{
    t_pKeep = this;
}

KeepWrittenPicture::~KeepWrittenPicture()
{
    t_pKeep = m_pOuter;
}

QImage KeepWrittenPicture::TakePicture()
{
    return std::exchange(m_picture, QImage());
}

bool KeepWrittenPicture::Wanted()
{
    return t_pKeep != nullptr;
}

void KeepWrittenPicture::Record(const QString& path, QImage picture)
{
    if (KeepWrittenPicture* pKeep = t_pKeep) {
        pKeep->m_strPath = picture.isNull() ? QString() : path;
        pKeep->m_picture = std::move(picture);
    }
}

} // namespace gd::device
