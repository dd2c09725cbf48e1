#pragma once
// One zlib stream (RFC 1950) compressed in pieces on the worker threads (WorkerPool.h), as
// parallel compressors do: the data is cut at whole units (rows of a picture) into pieces of
// about kPieceBytes, each piece is compressed on its own — raw deflate blocks that refer to
// nothing before the piece, ended by an empty stored block so that the next piece starts on a
// byte, only the last piece's final block marked final — and the pieces are joined behind a
// zlib header, followed by the Adler-32 of all the data combined from the pieces' own (zlib
// compresses the pieces). Any inflater reads the result as one ordinary stream. Data of one
// piece or less is compressed whole on the calling thread by libdeflate, which is quicker at
// that. The pieces depend on the data's size alone, so the same data always gives the same
// bytes, however many threads were free.

#include <cstddef>
#include <functional>
#include <vector>

namespace gd::store {

// A QVGA picture's rows (230 KB) make one piece, compressed on the calling thread: handing so
// little to another thread gains less than waiting for it may cost on a busy machine. A WVGA
// picture's (1.15 MB) make five.
inline constexpr std::size_t kPieceBytes = 256 * 1024;

// Compresses data[0, size) into `out` (replaced) at the level (1 to 9, zlib's or libdeflate's,
// which are alike at the quick end); pieces begin at
// multiples of `unit`. `prepare`, when given, is called for each piece's range [begin, end) on
// the thread that compresses the piece, just before: the caller can fill the data there, in
// parallel too. False when memory ran out (out is then empty).
bool ParallelZlibCompress(unsigned char* data, std::size_t size, std::size_t unit, int level,
    std::vector<unsigned char>& out, const std::function<void(std::size_t begin, std::size_t end)>& prepare = {});

} // namespace gd::store
