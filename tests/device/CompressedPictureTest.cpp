// The reader of the transfer format: exact sizes, and nothing read or written past a buffer
// for malformed lengths (run under the sanitizers in CI).

#include "CompressedPicture.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Builds a transfer block: four bytes holding the announced size, least significant byte first,
// followed by the zlib stream of the picture. The announced size is independent of the real one,
// so a test can make the header lie.
std::vector<BYTE> Pack(const QByteArray& picture, std::uint32_t announced)
{
    // compressBound gives the worst-case output size. The block is sized for it and then trimmed
    // to the length compress reports in packed.
    std::vector<BYTE> block(4 + compressBound(static_cast<uLong>(picture.size())));
    uLongf packed = static_cast<uLongf>(block.size() - 4);
    compress(block.data() + 4, &packed, reinterpret_cast<const Bytef*>(picture.constData()),
        static_cast<uLong>(picture.size()));
    block.resize(4 + packed);
    // For 1000 (0x3E8) the header bytes are E8, 03, 00, 00.
    for (int i = 0; i < 4; ++i)
        block[static_cast<std::size_t>(i)] = static_cast<BYTE>(announced >> (8 * i));
    return block;
}

} // namespace

TEST(CompressedPicture, UnpacksExactlyTheAnnouncedSize)
{
    const QByteArray picture(230454, 'p');
    QByteArray out;
    const auto block = Pack(picture, 230454);
    ASSERT_EQ(gd::device::UnpackCompressedPicture(block.data(), block.size(), out), gd::device::UnpackResult::Ok);
    EXPECT_EQ(out, picture);
}

TEST(CompressedPicture, MalformedLengthsAreRefused)
{
    using gd::device::UnpackResult;
    const QByteArray picture(1000, 'q');
    QByteArray out;
    const auto good = Pack(picture, 1000);
    const BYTE three[3] = { 1, 2, 3 };
    // Blocks shorter than the four-byte header, including an empty null one, are refused before
    // any byte is read.
    EXPECT_EQ(gd::device::UnpackCompressedPicture(three, 3, out), UnpackResult::TooShort);
    EXPECT_EQ(gd::device::UnpackCompressedPicture(nullptr, 0, out), UnpackResult::TooShort);
    const auto sizeOnly = Pack({}, 1000);
    // Only the four header bytes are passed, so a header announcing 1000 bytes with no stream
    // after it is a zlib error, not a short picture.
    EXPECT_EQ(gd::device::UnpackCompressedPicture(sizeOnly.data(), 4, out), UnpackResult::ZlibError);

    const struct {
        std::uint32_t announced;
        std::size_t cut; // bytes removed from the end
        UnpackResult expected;
    } cases[] = {
        { 0, 0, UnpackResult::EmptyPicture },
        { static_cast<std::uint32_t>(gd::device::kMaxPictureBytes + 1), 0, UnpackResult::TooLarge },
        { 999, 0, UnpackResult::ZlibError }, // unpacks to more than announced
        { 1001, 0, UnpackResult::ShortPicture }, { 1000, 3, UnpackResult::ZlibError }, // stream cut short
    };
    // Each case packs the same 1000-byte picture behind a different header or with its tail cut
    // off, and out must be left empty by every refusal.
    for (const auto& c : cases) {
        auto block = Pack(picture, c.announced);
        block.resize(block.size() - c.cut);
        EXPECT_EQ(gd::device::UnpackCompressedPicture(block.data(), block.size(), out), c.expected) << c.announced;
        EXPECT_TRUE(out.isEmpty());
    }
    // One extra byte after a complete block is refused as trailing data.
    auto trailing = good;
    trailing.push_back(0);
    EXPECT_EQ(gd::device::UnpackCompressedPicture(trailing.data(), trailing.size(), out), UnpackResult::TrailingData);
}
