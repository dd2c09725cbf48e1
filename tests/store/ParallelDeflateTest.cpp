// A stream compressed in pieces is one zlib stream of the whole data for zlib and for the
// independent decoders (Python's zlib through check_picture.py, pngcheck), whatever the data's
// size against the pieces; the caller fills each piece's range on the thread that compresses it.
#include "CaseName.h"
#include "ParallelDeflate.h"
#include "StoreTestSupport.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <vector>
#include <zlib.h>

namespace {

using gd::store::kPieceBytes;

// Runs of one byte with noise between them: pieces that compress, and some that hardly do.
unsigned char Pattern(std::size_t i)
{
    return (i / 997) % 3 == 0 ? static_cast<unsigned char>((i * 2654435761u) >> 13) : static_cast<unsigned char>(i / 4096);
}

std::vector<unsigned char> Inflated(const std::vector<unsigned char>& stream, std::size_t size)
{
    std::vector<unsigned char> back(size + 1);
    uLongf length = static_cast<uLongf>(back.size());
    if (uncompress(back.data(), &length, stream.data(), static_cast<uLong>(stream.size())) != Z_OK)
        return {};
    back.resize(length);
    return back;
}

struct SizeCase {
    const char* name;
    std::size_t size;
    std::size_t unit;
};

class ParallelDeflateTest : public ::testing::TestWithParam<SizeCase> { };

TEST_P(ParallelDeflateTest, OneStreamOfTheWholeDataFilledPieceByPiece)
{
    const SizeCase& c = GetParam();
    std::vector<unsigned char> data(c.size, 0);
    std::mutex mutex;
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    std::vector<unsigned char> stream;
    ASSERT_TRUE(gd::store::ParallelZlibCompress(data.data(), data.size(), c.unit, 3, stream,
        [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i)
                data[i] = Pattern(i);
            const std::lock_guard lock(mutex);
            ranges.emplace_back(begin, end);
        }));

    std::vector<unsigned char> expected(c.size);
    for (std::size_t i = 0; i < c.size; ++i)
        expected[i] = Pattern(i);
    EXPECT_EQ(Inflated(stream, c.size), expected);
    // The pieces cover the data once, each from a whole unit on.
    std::sort(ranges.begin(), ranges.end());
    std::size_t next = 0;
    for (const auto& [begin, end] : ranges) {
        EXPECT_EQ(begin, next);
        EXPECT_EQ(begin % c.unit, 0u);
        next = end;
    }
    EXPECT_EQ(next, c.size);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ParallelDeflateTest,
    ::testing::Values(SizeCase { "Nothing", 0, 1 }, SizeCase { "OneByte", 1, 1 },
        SizeCase { "ExactlyOnePiece", kPieceBytes, 1 }, SizeCase { "OneByteMoreThanAPiece", kPieceBytes + 1, 1 },
        SizeCase { "WvgaRows", 800 * 1441, 1441 }, SizeCase { "RowsLargerThanAPiece", 3 * (kPieceBytes + 7), kPieceBytes + 7 }),
    [](const auto& testCase) { return CaseName(testCase.param.name); });

// A WVGA picture's rows in five pieces, as a PNG file: the independent decoders read it whole.
TEST(ParallelDeflate, IndependentDecodersReadThePieces)
{
    constexpr int kWidth = 480;
    constexpr int kHeight = 800;
    const std::size_t row = 1 + 3 * kWidth;
    std::vector<unsigned char> rows(row * kHeight);
    QRandomGenerator random(11);
    for (std::size_t y = 0; y < kHeight; ++y) {
        rows[y * row] = 0; // no filter
        for (std::size_t i = 1; i < row; ++i)
            rows[y * row + i] = y % 50 < 5 ? static_cast<unsigned char>(random.generate()) : Pattern(i);
    }
    std::vector<unsigned char> stream;
    ASSERT_TRUE(gd::store::ParallelZlibCompress(rows.data(), rows.size(), row, 3, stream));
    ASSERT_GT(rows.size(), 4 * kPieceBytes);

    QTemporaryDir dir;
    const QString path = dir.path() + "/pieces.png";
    ASSERT_TRUE(WriteBytes(path,
        PngFile(kWidth, kHeight, QByteArray(reinterpret_cast<const char*>(stream.data()), static_cast<qsizetype>(stream.size())))));
    if (const QString verdict = IndependentCheck(path); verdict != "skip") {
        EXPECT_EQ(verdict, "png 480 800 24");
    }
    if (PngcheckAvailable()) {
        EXPECT_TRUE(PngcheckAccepts(path));
    }
}

} // namespace
