/*
 * Writes an animated PNG chunk by chunk into the caller's byte array. Begin writes the signature,
 * IHDR and an acTL with a zero frame count, and remembers where that acTL starts. Each AddFrame
 * writes an fcTL and then the rectangle's RGB rows deflated by libdeflate: IDAT for the first
 * frame, fdAT for the others. End gives IEND, and CountPatch gives a same-size acTL with the real
 * count to write over the remembered offset. m_nSequence numbers fcTL and fdAT chunks together
 * from 0, while IDAT takes no number.
 */
#include "ApngWriter.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace gd::store {
namespace {

constexpr int kDeflateLevel = 6;
constexpr std::uint32_t kPlayWithoutEnd = 0;
constexpr unsigned char kDisposeNone = 0;
constexpr unsigned char kBlendSource = 0;

// PNG stores its integers big-endian.
void PutBE32(unsigned char* p, std::uint32_t v)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

void PutBE16(unsigned char* p, std::uint16_t v)
{
    p[0] = static_cast<unsigned char>(v >> 8);
    p[1] = static_cast<unsigned char>(v);
}

// A chunk: length, type, data and the checksum of type and data.
QByteArray Chunk(const char type[4], const unsigned char* data, std::size_t size)
{
    // 12 bytes of length, type and checksum around the data; an empty IEND is exactly 12 bytes.
    QByteArray chunk(static_cast<qsizetype>(12 + size), Qt::Uninitialized);
    auto* p = reinterpret_cast<unsigned char*>(chunk.data());
    PutBE32(p, static_cast<std::uint32_t>(size));
    std::memcpy(p + 4, type, 4);
    if (size > 0)
        std::memcpy(p + 8, data, size);
    // The checksum covers type and data but not the length.
    PutBE32(p + 8 + size, libdeflate_crc32(0, p + 4, 4 + size));
    return chunk;
}

} // namespace

struct ApngEncoder::Deflater {
    // Null if allocation fails, which Begin checks before writing anything.
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(kDeflateLevel);
    std::vector<unsigned char> raw; // filter bytes and RGB rows
    // The four bytes in front let the fdAT data follow its sequence number without another copy.
    std::vector<unsigned char> packed; // four bytes of sequence number, then the deflated rows
    ~Deflater() { libdeflate_free_compressor(compressor); }
};

ApngEncoder::ApngEncoder()
    : m_pDeflater(std::make_unique<Deflater>())
{
}

ApngEncoder::~ApngEncoder() = default;

void ApngEncoder::DelayFraction(std::int64_t ms, std::uint16_t& numerator, std::uint16_t& denominator)
{
    ms = std::max<std::int64_t>(ms, 0);
    for (const std::int64_t den : { 1000, 100, 10, 1 }) {
        // Rounds to the nearest unit: (ms × den + 500) / 1000.
        const std::int64_t num = (ms * den + 500) / 1000;
        // Example: 1500 ms fits as 1500/1000; 100000 ms gives 100000 at den 1000, too large, so it
        // becomes 10000/100. At den 1 the numerator is capped at 65535 seconds.
        if (num <= 0xFFFF || den == 1) {
            numerator = static_cast<std::uint16_t>(std::min<std::int64_t>(num, 0xFFFF));
            denominator = static_cast<std::uint16_t>(den);
            return;
        }
    }
}

bool ApngEncoder::Begin(QSize size, QByteArray& out)
{
    if (!m_pDeflater->compressor || size.isEmpty())
        return false;
    m_size = size;
    // A new file numbers its chunks from 0 again.
    m_nSequence = 0;
    static const char kSignature[8] = { '\x89', 'P', 'N', 'G', '\r', '\n', '\x1A', '\n' };
    out.append(kSignature, 8);
    unsigned char header[13];
    PutBE32(header, static_cast<std::uint32_t>(size.width()));
    PutBE32(header + 4, static_cast<std::uint32_t>(size.height()));
    header[8] = 8; // bits per channel
    header[9] = 2; // RGB
    header[10] = header[11] = header[12] = 0; // deflate, adaptive filtering, no interlace
    out += Chunk("IHDR", header, sizeof header);
    // The offset of the acTL's length field; CountPatch returns a chunk of the same 20 bytes, so
    // it overwrites exactly this one.
    m_nCountOffset = out.size();
    unsigned char control[8];
    PutBE32(control, 0); // the frame count, written over at the end (CountPatch)
    PutBE32(control + 4, kPlayWithoutEnd);
    out += Chunk("acTL", control, sizeof control);
    return true;
}

bool ApngEncoder::AddFrame(const QImage& frame, const QImage* shown, QRect changed, std::int64_t startMs,
    std::int64_t endMs, QByteArray& out)
{
    // The first frame is the picture's own data and covers the whole picture.
    const QRect rect = shown ? changed : QRect(QPoint(0, 0), m_size);
    if (rect.isEmpty() || !QRect(QPoint(0, 0), m_size).contains(rect))
        return false;

    unsigned char control[26];
    // The fcTL takes the next number; a later fdAT takes the one after it.
    PutBE32(control, m_nSequence++);
    PutBE32(control + 4, static_cast<std::uint32_t>(rect.width()));
    PutBE32(control + 8, static_cast<std::uint32_t>(rect.height()));
    PutBE32(control + 12, static_cast<std::uint32_t>(rect.x()));
    PutBE32(control + 16, static_cast<std::uint32_t>(rect.y()));
    std::uint16_t numerator = 0;
    std::uint16_t denominator = 1000;
    // The delay is this frame's own span in milliseconds, not one rounded on a common clock.
    DelayFraction(endMs - startMs, numerator, denominator);
    PutBE16(control + 20, numerator);
    PutBE16(control + 22, denominator);
    control[24] = kDisposeNone;
    control[25] = kBlendSource;
    out += Chunk("fcTL", control, sizeof control);

    // Filter type 0 on every row, 0xffRRGGBB turned into R, G, B.
    Deflater& d = *m_pDeflater;
    const auto rowBytes = static_cast<std::size_t>(rect.width()) * 3;
    // Each row is a filter byte plus 3 bytes per pixel: a 100×2 rectangle gives 301 × 2 = 602
    // bytes.
    d.raw.resize((rowBytes + 1) * static_cast<std::size_t>(rect.height()));
    unsigned char* raw = d.raw.data();
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(frame.constScanLine(y)) + rect.x();
        *raw++ = 0;
        for (int x = 0; x < rect.width(); ++x) {
            *raw++ = static_cast<unsigned char>(qRed(in[x]));
            *raw++ = static_cast<unsigned char>(qGreen(in[x]));
            *raw++ = static_cast<unsigned char>(qBlue(in[x]));
        }
    }
    // The bound guarantees room for the output; compress returns 0 only on failure, which fails
    // the frame.
    const std::size_t room = libdeflate_zlib_compress_bound(d.compressor, d.raw.size());
    d.packed.resize(4 + room);
    const std::size_t packed = libdeflate_zlib_compress(d.compressor, d.raw.data(), d.raw.size(), d.packed.data() + 4, room);
    if (packed == 0)
        return false;
    // The first frame's fcTL covers the whole picture, so its data can be the plain IDAT that
    // viewers without animation show.
    if (!shown)
        out += Chunk("IDAT", d.packed.data() + 4, packed);
    else {
        PutBE32(d.packed.data(), m_nSequence++);
        out += Chunk("fdAT", d.packed.data(), 4 + packed);
    }
    return true;
}

QByteArray ApngEncoder::End()
{
    // IEND carries no data.
    return Chunk("IEND", nullptr, 0);
}

QByteArray ApngEncoder::CountPatch(int frames, std::int64_t& offset) const
{
    // The caller writes the returned chunk over the bytes at offset once the frame count is known.
    offset = m_nCountOffset;
    unsigned char control[8];
    PutBE32(control, static_cast<std::uint32_t>(frames));
    PutBE32(control + 4, kPlayWithoutEnd);
    return Chunk("acTL", control, sizeof control);
}

} // namespace gd::store
