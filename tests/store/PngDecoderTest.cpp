// The plain PNG decoder: what it takes decodes to exactly Qt's picture, whatever the row filters
// and however the stream is cut into chunks; what it does not take, or what is damaged, it leaves
// to Qt's decoder, and the codec's answer stays Qt's.
#include "CaseName.h"
#include "PictureDecoder.h"
#include "PngDecoder.h"
#include "StoreTestSupport.h"

#include <QBuffer>
#include <QImageReader>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <functional>
#include <vector>
#include <zlib.h>

namespace {

// Writes the most significant byte first, as PNG stores IHDR's width and height; 13 becomes 00 00
// 00 0D.
void PutBE32(QByteArray& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(static_cast<char>(v >> shift));
}

// Unfiltered RGB bytes of the picture's row, filtered with `type` against the row above.
QByteArray FilteredRow(const QImage& picture, int y, int type)
{
    // Builds a row's bytes as red, green and blue for each pixel, dropping alpha; 13 pixels give
    // 39 bytes.
    const auto rgb = [&](int row) {
        QByteArray bytes;
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb p = picture.pixel(x, row);
            bytes.append(static_cast<char>(qRed(p))).append(static_cast<char>(qGreen(p))).append(static_cast<char>(qBlue(p)));
        }
        return bytes;
    };
    const QByteArray raw = rgb(y);
    // The first row has zeros as the row above, as PNG filtering assumes, so Up and Paeth on row 0
    // predict only from zeros or the left neighbour.
    const QByteArray up = y > 0 ? rgb(y - 1) : QByteArray(raw.size(), 0);
    QByteArray out(1, static_cast<char>(type));
    for (int i = 0; i < raw.size(); ++i) {
        // a is the same channel of the pixel to the left and c is that channel above-left; both
        // are 0 for the first pixel, since three bytes back is the previous pixel.
        const int a = i >= 3 ? static_cast<unsigned char>(raw[i - 3]) : 0;
        const int b = static_cast<unsigned char>(up[i]);
        const int c = i >= 3 ? static_cast<unsigned char>(up[i - 3]) : 0;
        int predictor = 0;
        if (type == 1)
            predictor = a;
        else if (type == 2)
            predictor = b;
        else if (type == 3)
            predictor = (a + b) / 2;
        else if (type == 4) {
            // Paeth picks whichever of a, b, c is nearest p, with ties going to a, then b; a=10,
            // b=20, c=15 gives p=15, pa=5, pb=5, pc=0, so c.
            const int p = a + b - c;
            const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
        }
        // The difference wraps modulo 256 through the char cast, so raw 5 with predictor 10 is
        // stored as 251.
        out.append(static_cast<char>(static_cast<unsigned char>(raw[i]) - predictor));
    }
    return out;
}

struct PngParts {
    QByteArray header; // IHDR's 13 bytes
    QByteArray stream; // the zlib stream
};

// 8-bit RGB, the rows filtered by filterOf(y).
PngParts Plain(const QImage& picture, const std::function<int(int)>& filterOf)
{
    PngParts parts;
    PutBE32(parts.header, static_cast<std::uint32_t>(picture.width()));
    PutBE32(parts.header, static_cast<std::uint32_t>(picture.height()));
    // Header bytes 8 to 12 are bit depth 8, colour type 2 (RGB), and compression, filter and
    // interlace methods 0; WithHeaderByte changes these indices.
    parts.header.append(QByteArray("\x08\x02\x00\x00\x00", 5));
    QByteArray rows;
    for (int y = 0; y < picture.height(); ++y)
        rows.append(FilteredRow(picture, y, filterOf(y)));
    // compressBound sizes the buffer for the worst case, and compress writes back the real length
    // that trims it below; the output is a zlib stream with its header and Adler-32, as IDAT data
    // needs.
    QByteArray packed(static_cast<qsizetype>(compressBound(static_cast<uLong>(rows.size()))), 0);
    uLongf packedSize = static_cast<uLongf>(packed.size());
    EXPECT_EQ(compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                  reinterpret_cast<const Bytef*>(rows.constData()), static_cast<uLong>(rows.size())),
        Z_OK);
    parts.stream = packed.left(static_cast<qsizetype>(packedSize));
    return parts;
}

// The file: signature, IHDR, the chunks between `before` the data, the stream in `pieces` IDAT
// chunks, IEND.
QByteArray File(const PngParts& parts, int pieces = 1, const QByteArray& before = {})
{
    QByteArray png("\x89PNG\r\n\x1A\n", 8);
    AppendPngChunk(png, "IHDR", parts.header);
    png.append(before);
    // Rounds the step up so there are at most `pieces` chunks; a 100-byte stream in 7 pieces takes
    // steps of 15 and gives six chunks of 15 and one of 10.
    const qsizetype step = (parts.stream.size() + pieces - 1) / pieces;
    for (qsizetype at = 0; at < parts.stream.size(); at += step)
        AppendPngChunk(png, "IDAT", parts.stream.mid(at, step));
    AppendPngChunk(png, "IEND", {});
    return png;
}

QImage Noise(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    // The fixed seed gives the same noise each run, and the alpha bits are forced opaque so the
    // picture equals an RGB-only decode.
    QRandomGenerator random(7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, random.generate() | 0xff000000u);
    return picture;
}

QImage QtDecode(const QByteArray& png)
{
    QBuffer buffer;
    buffer.setData(png);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer, "png").read();
}

struct PlainCase {
    const char* name;
    std::function<int(int)> filterOf;
    int pieces;
    int width;
};

class PlainPngTest : public ::testing::TestWithParam<PlainCase> { };

TEST_P(PlainPngTest, DecodesToQtsPicture)
{
    const PlainCase& c = GetParam();
    // Nine rows with the filter y % 5 use each of the five filters at least once.
    const QImage picture = Noise(c.width, 9);
    const QByteArray png = File(Plain(picture, c.filterOf), c.pieces);
    QImage ours;
    ASSERT_TRUE(gd::codec::DecodePlainPng(png, ours));
    const QImage qt = QtDecode(png);
    EXPECT_EQ(ours.format(), qt.format());
    EXPECT_EQ(ours, qt);
    EXPECT_EQ(ours, picture);

    // Into a picture of the size whose memory is used again: every pixel is the file's.
    QImage reused(picture.size(), QImage::Format_RGB32);
    // Green never comes from the file's noise by design of the check, so any pixel the decoder
    // leaves unwritten makes the comparison fail.
    reused.fill(Qt::green);
    ASSERT_TRUE(gd::codec::DecodePlainPng(png, reused));
    EXPECT_EQ(reused, picture);
}

// One pixel wide, every row has a and c at 0, so Sub and Paeth only meet the left-edge case.
INSTANTIATE_TEST_SUITE_P(Filters, PlainPngTest,
    ::testing::Values(PlainCase { "None", [](int) { return 0; }, 1, 13 },
        PlainCase { "Sub", [](int) { return 1; }, 1, 13 }, PlainCase { "Up", [](int) { return 2; }, 1, 13 },
        PlainCase { "Average", [](int) { return 3; }, 1, 13 }, PlainCase { "Paeth", [](int) { return 4; }, 1, 13 },
        PlainCase { "EveryFilterInTurn", [](int y) { return y % 5; }, 1, 1 },
        PlainCase { "StreamInSevenChunks", [](int y) { return y % 5; }, 7, 13 }),
    [](const auto& testCase) { return CaseName(testCase.param.name); });

struct OtherCase {
    const char* name;
    std::function<QByteArray()> file;
};

class OtherPngTest : public ::testing::TestWithParam<OtherCase> { };

// Left to Qt: the quick decoder gives nothing, and the codec's answer (a picture or none) is
// Qt's.
TEST_P(OtherPngTest, IsLeftToQt)
{
    const QByteArray png = GetParam().file();
    QImage ours;
    EXPECT_FALSE(gd::codec::DecodePlainPng(png, ours));
    // When Qt's reader fails, both sides are null pictures, so they still compare equal.
    EXPECT_EQ(gd::codec::DecodeMemory(png, gd::codec::ImageType::Png).Image(), QtDecode(png));
}

const QImage kPicture = Noise(13, 9);
const PngParts kParts = Plain(kPicture, [](int y) { return y % 5; });

QByteArray WithHeaderByte(int index, char value)
{
    PngParts parts = kParts;
    // The header index picks the field: 8 for bit depth, 9 for colour type, 12 for interlace.
    parts.header[index] = value;
    return File(parts);
}

QByteArray WithStream(const QByteArray& stream)
{
    PngParts parts = kParts;
    parts.stream = stream;
    return File(parts);
}

INSTANTIATE_TEST_SUITE_P(Kinds, OtherPngTest,
    ::testing::Values(
        OtherCase { "AncillaryChunk",
            [] {
                QByteArray pHYs;
                // The pHYs chunk sits between IHDR and the first IDAT.
                AppendPngChunk(pHYs, "pHYs", QByteArray("\0\0\x0e\xc4\0\0\x0e\xc4\x01", 9));
                return File(kParts, 1, pHYs);
            } },
        OtherCase { "Interlaced", [] { return WithHeaderByte(12, 1); } },
        OtherCase { "SixteenBits", [] { return WithHeaderByte(8, 16); } },
        OtherCase { "WithAlpha", [] { return WithHeaderByte(9, 6); } },
        OtherCase { "BadChecksum",
            [] {
                QByteArray png = File(kParts);
                // An empty IEND takes 12 bytes (length, type, CRC), so the byte before it is the
                // last byte of the IDAT's CRC; only its lowest bit flips.
                png[png.size() - 13] = static_cast<char>(png[png.size() - 13] ^ 1); // the IDAT's checksum
                return png;
            } },
        OtherCase { "StreamCutShort", [] { return WithStream(kParts.stream.left(kParts.stream.size() / 2)); } },
        OtherCase { "BytesAfterTheStream", [] { return WithStream(kParts.stream + QByteArray(4, 'x')); } },
        OtherCase { "UnknownFilter",
            [] {
                // FilteredRow has no predictor for 7, so row 4 is stored unfiltered but tagged
                // with filter type 7, outside PNG's 0 to 4.
                PngParts parts = Plain(kPicture, [](int y) { return y == 4 ? 7 : 0; });
                return File(parts);
            } },
        OtherCase { "BytesAfterTheEnd", [] { return File(kParts) + "trailing"; } },
        OtherCase { "CutInTheMiddle", [] { return File(kParts).left(40); } },
        OtherCase { "NotAPng", [] { return QByteArray("GIF89a and more bytes than a header has"); } }),
    [](const auto& testCase) { return CaseName(testCase.param.name); });

} // namespace
