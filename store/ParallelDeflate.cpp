#include "ParallelDeflate.h"

#include "WorkerPool.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace gd::store {
namespace {

struct Piece {
    std::size_t begin = 0; // the data's range
    std::size_t end = 0;
    unsigned char* room = nullptr; // where its bytes go, and how many may
    std::size_t roomSize = 0;
    std::size_t written = 0;
    std::uint32_t adler = 1;
    bool ok = false;
};

// A deflate state per thread and level, reset for each piece rather than set up again.
class Deflater {
public:
    ~Deflater()
    {
        if (m_level != 0)
            deflateEnd(&m_stream);
    }
    z_stream* For(int level)
    {
        if (m_level == level)
            return deflateReset(&m_stream) == Z_OK ? &m_stream : nullptr;
        if (m_level != 0)
            deflateEnd(&m_stream);
        m_stream = z_stream {};
        m_level = 0;
        // Raw deflate (no header of its own), the default window and memory.
        if (deflateInit2(&m_stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            return nullptr;
        m_level = level;
        return &m_stream;
    }

private:
    z_stream m_stream {};
    int m_level = 0;
};

void Compress(const unsigned char* data, Piece& piece, bool last, int level)
{
    thread_local Deflater deflater;
    z_stream* z = deflater.For(level);
    if (!z)
        return;
    const std::size_t size = piece.end - piece.begin;
    piece.adler = libdeflate_adler32(1, data + piece.begin, size);
    z->next_in = const_cast<unsigned char*>(data + piece.begin);
    z->avail_in = static_cast<uInt>(size);
    z->next_out = piece.room;
    z->avail_out = static_cast<uInt>(piece.roomSize);
    // A full flush ends the piece on a byte with an empty stored block and keeps nothing for
    // later; the last piece ends the stream.
    const int status = deflate(z, last ? Z_FINISH : Z_FULL_FLUSH);
    if (status != (last ? Z_STREAM_END : Z_OK) || z->avail_in != 0)
        return;
    piece.written = piece.roomSize - z->avail_out;
    piece.ok = true;
}

} // namespace

bool ParallelZlibCompress(unsigned char* data, std::size_t size, std::size_t unit, int level,
    std::vector<unsigned char>& out, const std::function<void(std::size_t begin, std::size_t end)>& prepare)
{
    unit = std::max<std::size_t>(unit, 1);
    const std::size_t units = (size + unit - 1) / unit;
    const std::size_t unitsPerPiece = std::max<std::size_t>(1, kPieceBytes / unit);
    const std::size_t count = std::max<std::size_t>(1, (units + unitsPerPiece - 1) / unitsPerPiece);
    // Each piece gets room for the most it can become, one after the other in `out` (whose
    // memory a caller keeping it serves again), and is moved down behind the one before once
    // all are done.
    std::vector<Piece> pieces(count);
    std::size_t room = 2;
    for (std::size_t i = 0; i < count; ++i) {
        Piece& piece = pieces[i];
        piece.begin = std::min(size, i * unitsPerPiece * unit);
        piece.end = i + 1 == count ? size : std::min(size, (i + 1) * unitsPerPiece * unit);
        // deflateBound's figure for a stream with a header and a check, and the empty stored
        // block of a full flush.
        piece.roomSize = compressBound(static_cast<uLong>(piece.end - piece.begin)) + 16;
        room += piece.roomSize;
    }
    out.resize(room + 4);
    for (std::size_t i = 0, at = 2; i < count; at += pieces[i].roomSize, ++i)
        pieces[i].room = out.data() + at;
    ParallelFor(count, [&](std::size_t i) {
        if (prepare)
            prepare(pieces[i].begin, pieces[i].end);
        Compress(data, pieces[i], i + 1 == count, level);
    });

    // The header: deflate with a 32 KB window, the level's class, a check making it a multiple
    // of 31.
    const unsigned cmf = 0x78;
    const unsigned levelClass = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    unsigned flg = levelClass << 6;
    flg += 31 - (cmf * 256 + flg) % 31;
    out[0] = static_cast<unsigned char>(cmf);
    out[1] = static_cast<unsigned char>(flg);
    std::uint32_t adler = 1;
    std::size_t at = 2;
    for (const Piece& piece : pieces) {
        if (!piece.ok) {
            out.clear();
            return false;
        }
        adler = static_cast<std::uint32_t>(
            adler32_combine(adler, piece.adler, static_cast<z_off_t>(piece.end - piece.begin)));
        std::memmove(out.data() + at, piece.room, piece.written);
        at += piece.written;
    }
    for (int shift = 24; shift >= 0; shift -= 8)
        out[at++] = static_cast<unsigned char>(adler >> shift);
    out.resize(at);
    return true;
}

} // namespace gd::store
