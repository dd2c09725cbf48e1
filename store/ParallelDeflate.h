#pragma once
// One zlib stream (RFC 1950) compressed in pieces on the worker threads (WorkerPool.h), as
// parallel compressors do: the data is cut at whole units (rows of a picture) into pieces of
// about kPieceBytes, each piece is compressed on its own — raw deflate blocks that refer to
// nothing before the piece, ended by an empty stored block so that the next piece starts on a
// byte, only the last piece's final block marked final — and the pieces are joined behind a
// zlib header, followed by the Adler-32 of all the data combined from the pieces' own. Any
// inflater reads the result as one ordinary stream. Data of one piece or less is compressed in
// one piece on the calling thread. The pieces depend on the data's size alone, so the same data
// always gives the same bytes, however many threads were free.
//
// zlib, not libdeflate, compresses: at the quick levels zlib's streams inflate two to three
// times faster than libdeflate's (whose many small blocks each bring their own code tables),
// and a capture cache is read far more often than a capture is written.

#include <cstddef>
#include <functional>
#include <vector>

namespace gd::store {

// A QVGA picture's rows (230 KB) make one piece, compressed on the calling thread: a worker
// that has been idle takes longer to wake on this kind of machine (a virtual one) than half of
// such a picture takes to compress. A WVGA picture's rows (1.15 MB) make five.
inline constexpr std::size_t kPieceBytes = 256 * 1024;

// Compresses data[0, size) into `out` (replaced) at the zlib level (1 to 9); pieces begin at
// multiples of `unit`. `prepare`, when given, is called for each piece's range [begin, end) on
// the thread that compresses the piece, just before: the caller can fill the data there, in
// parallel too. False when memory ran out (out is then empty).
bool ParallelZlibCompress(unsigned char* data, std::size_t size, std::size_t unit, int level,
    std::vector<unsigned char>& out, const std::function<void(std::size_t begin, std::size_t end)>& prepare = {});

} // namespace gd::store
