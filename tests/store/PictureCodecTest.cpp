// The picture codec through the capture item's WriteToFile and the codec's own entry points:
// formats checked by an independent decoder, untrusted BMP input, dithering, bitmap export.
#include "BmpCheck.h"
#include "FixedPalette.h"
#include "PackedDib.h"
#include "PictureDecoder.h"
#include "RegistrySettings.h"
#include "ScreenCapture.h"
#include "StoreTestSupport.h"
#include "TestEnvironment.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <zlib.h>

using gd::codec::BmpProblem;
using gd::codec::ImageType;

namespace {

// One picture size is shared by every save format. The width and height differ so that swapped
// sides would show.
constexpr int kWidth = 240;
constexpr int kHeight = 320;

// English strings are in place because FormatExtension takes its extensions from the text table.
// The temporary folder goes away with each case.
class WriteToFileTest : public ::testing::TestWithParam<int> {
protected:
    ScopedTestHome home;
    ScopedEnglishStrings strings;
    QTemporaryDir dir;
};

// Index 0 BMP, 1 PNG, 2 JPEG (.jpg), 3 GIF, 4 JPEG (.jpeg).
TEST_P(WriteToFileTest, DeviceBmpBecomesAFileTheIndependentDecoderAccepts)
{
    const int index = GetParam();
    const QString extension = CScreenCapture::FormatExtension(index);
    // The name is built the way capture names are, and ends in the extension of the index under
    // test. The two JPEG cases differ only in .jpg against .jpeg.
    const QString path
        = CScreenCapture::BuildCaptureFilePath(dir.path(), QDateTime(QDate(2008, 4, 12), QTime(9, 30, 15)), extension);
    const QByteArray bmp = DeviceBmp(kWidth, kHeight);
    ASSERT_TRUE(CScreenCapture::WriteToFile(path, bmp.constData(), static_cast<std::size_t>(bmp.size())));

    // Rows come out top-down whatever the device's bottom-up order; lossless formats keep
    // every pixel.
    const QImage back(path);
    ASSERT_EQ(back.size(), QSize(kWidth, kHeight));
    // Only indices 0 (BMP) and 1 (PNG) are lossless. JPEG changes values, and GIF is cut down to 8
    // bits. The two corners give a readable failure before the whole-picture comparison.
    if (index <= 1) {
        EXPECT_EQ(back.pixel(0, 0), TestColour(0, 0, kWidth, kHeight));
        EXPECT_EQ(back.pixel(kWidth - 1, kHeight - 1), TestColour(kWidth - 1, kHeight - 1, kWidth, kHeight));
        EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), TestPicture(kWidth, kHeight));
    }

    // The independent checks come last: a missing checker skips only them, and says so.
    const char* kinds[] = { "bmp", "png", "jpeg", "gif", "jpeg" };
    // IndependentCheck gives "skip" when python3 is missing; otherwise four words: kind, width,
    // height and depth.
    const QString verdict = IndependentCheck(path);
    if (verdict == "skip")
        GTEST_SKIP() << "python3 missing: the file was not checked by check_picture.py";
    const QStringList parts = verdict.split(' ');
    ASSERT_EQ(parts.size(), 4) << verdict.toStdString();
    EXPECT_EQ(parts[0], kinds[index]);
    EXPECT_EQ(parts[1].toInt(), kWidth);
    EXPECT_EQ(parts[2].toInt(), kHeight);
    // GIF is the only index with a fixed depth: 8 bits, one palette.
    if (index == 3) {
        EXPECT_EQ(parts[3].toInt(), 8);
    }
    // pngcheck runs only for PNG. Skipping here keeps the results of the checks made above.
    if (index == 1) {
        if (!PngcheckAvailable())
            GTEST_SKIP() << "pngcheck missing: the PNG was not checked by it";
        EXPECT_TRUE(PngcheckAccepts(path));
    }
}

// The save formats in index order.
std::string SaveFormatName(const ::testing::TestParamInfo<int>& index)
{
    // The names must stay in index order, because the parameter indexes this array directly.
    const char* const names[] = { "Bmp", "Png", "Jpg", "Gif", "Jpeg" };
    return names[index.param];
}

// Range(0, 5) gives 0 to 4; the end is left out.
INSTANTIATE_TEST_SUITE_P(SaveFormats, WriteToFileTest, ::testing::Range(0, 5), SaveFormatName);

TEST(WriteToFileFailures, UnknownFormatIndexWritesNothing)
{
    const ScopedTestHome home;
    const ScopedEnglishStrings strings;
    const QTemporaryDir dir;
    // Index 7 has no extension. The path then ends in the seconds, FormatFromName gives 0, and
    // WriteToFile must refuse without creating even an empty file.
    theSettings.SetInt(SettingId::FormatIndex, 7);
    const QString extension = CScreenCapture::FormatExtension(theSettings.GetInt(SettingId::FormatIndex));
    EXPECT_TRUE(extension.isEmpty());
    const QString path = CScreenCapture::BuildCaptureFilePath(dir.path(), QDateTime::currentDateTime(), extension);
    EXPECT_EQ(CScreenCapture::FormatFromName(path), 0);
    const QByteArray bmp = DeviceBmp(16, 8);
    EXPECT_FALSE(CScreenCapture::WriteToFile(path, bmp.constData(), static_cast<std::size_t>(bmp.size())));
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST(WriteToFileFailures, NoDataOrNotABmp)
{
    const QTemporaryDir dir;
    const QString path = dir.filePath("x.png");
    // A null pointer with a non-zero size is refused before anything is read.
    EXPECT_FALSE(CScreenCapture::WriteToFile(path, nullptr, 100));
    const QByteArray png = [] {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        TestPicture(4, 4).save(&buffer, "png");
        return bytes;
    }();
    // The device's data is a BMP; anything else is refused even when it is a picture.
    EXPECT_FALSE(CScreenCapture::WriteToFile(path, png.constData(), static_cast<std::size_t>(png.size())));
    EXPECT_FALSE(QFile::exists(path));
}

// --- Untrusted BMP input ---------------------------------------------------------------------

void Put32(QByteArray& b, int at, std::uint32_t v)
{
    // BMP fields are little-endian, so the lowest byte goes first: 0x80000000 is written as 00 00
    // 00 80.
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void Put16(QByteArray& b, int at, std::uint16_t v)
{
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
}

// The label goes into the failure output. The spoiling function edits a valid BMP, and the last
// field names the problem CheckBmp must report.
struct MalformedCase {
    const char* what;
    std::function<void(QByteArray&)> spoil;
    BmpProblem expected;
};

TEST(MalformedBmpTest, EveryHeaderCheckRefusesWithoutCrash)
{
    // The case names show the offsets: 10 is the pixel offset, 14 the header size, 18 the width,
    // 22 the height, 26 the planes, 28 the bits per pixel, 30 the compression and 46 the palette
    // count. 53 bytes is one short of the 14 + 40 header bytes. A width of 0x7FFFFFFF at 32 bits
    // needs about 8.6e9 bytes a row. 16000 × 16000 is 256 million pixels. A height of 9 or -9 asks
    // for one more row than an 8 × 8 BMP holds.
    const MalformedCase cases[] = {
        { "empty", [](QByteArray& b) { b.clear(); }, BmpProblem::TooShort },
        { "headers cut", [](QByteArray& b) { b.truncate(53); }, BmpProblem::TooShort },
        { "magic", [](QByteArray& b) { b[1] = 'X'; }, BmpProblem::BadMagic },
        { "header size 12", [](QByteArray& b) { Put32(b, 14, 12); }, BmpProblem::BadHeaderSize },
        { "header size huge", [](QByteArray& b) { Put32(b, 14, 0xFFFFFFF0u); }, BmpProblem::BadHeaderSize },
        { "planes", [](QByteArray& b) { Put16(b, 26, 2); }, BmpProblem::BadPlanes },
        { "bits 7", [](QByteArray& b) { Put16(b, 28, 7); }, BmpProblem::BadBitsPerPixel },
        { "bits 0", [](QByteArray& b) { Put16(b, 28, 0); }, BmpProblem::BadBitsPerPixel },
        { "run length", [](QByteArray& b) { Put32(b, 30, 1); }, BmpProblem::BadCompression },
        { "bit fields on 24 bits", [](QByteArray& b) { Put32(b, 30, 3); }, BmpProblem::BadCompression },
        { "jpeg inside", [](QByteArray& b) { Put32(b, 30, 4); }, BmpProblem::BadCompression },
        { "width 0", [](QByteArray& b) { Put32(b, 18, 0); }, BmpProblem::BadWidth },
        { "width negative", [](QByteArray& b) { Put32(b, 18, 0xFFFFFFFFu); }, BmpProblem::BadWidth },
        { "height 0", [](QByteArray& b) { Put32(b, 22, 0); }, BmpProblem::BadHeight },
        { "height INT32_MIN", [](QByteArray& b) { Put32(b, 22, 0x80000000u); }, BmpProblem::BadHeight },
        { "huge declared size", [](QByteArray& b) { Put32(b, 18, 100000), Put32(b, 22, 100000); },
            BmpProblem::TooLarge },
        { "stride overflow", [](QByteArray& b) { Put32(b, 18, 0x7FFFFFFF), Put16(b, 28, 32); }, BmpProblem::TooLarge },
        { "too many pixels", [](QByteArray& b) { Put32(b, 18, 16000), Put32(b, 22, 16000); }, BmpProblem::TooLarge },
        { "palette too big", [](QByteArray& b) { Put16(b, 28, 8), Put32(b, 46, 257); }, BmpProblem::BadPalette },
        { "pixels truncated", [](QByteArray& b) { b.chop(1); }, BmpProblem::PixelsOutside },
        { "offset past end", [](QByteArray& b) { Put32(b, 10, 0xFFFFFFFFu); }, BmpProblem::PixelsOutside },
        { "offset inside headers", [](QByteArray& b) { Put32(b, 10, 20); }, BmpProblem::PixelsOutside },
        { "more rows than data", [](QByteArray& b) { Put32(b, 22, 9); }, BmpProblem::PixelsOutside },
        { "top-down, too many rows", [](QByteArray& b) { Put32(b, 22, static_cast<std::uint32_t>(-9)); },
            BmpProblem::PixelsOutside },
    };
    const QTemporaryDir dir;
    for (const MalformedCase& c : cases) {
        // Each case starts from a fresh 8 × 8 BMP so that the edits never stack.
        QByteArray bmp = DeviceBmp(8, 8);
        c.spoil(bmp);
        // Three layers must refuse the same input: the header check, the decoder and WriteToFile.
        EXPECT_EQ(gd::codec::CheckBmp(bmp), c.expected) << c.what;
        EXPECT_TRUE(gd::codec::DecodeMemory(bmp, ImageType::Bmp).IsEmpty()) << c.what;
        // One path serves every case; the test fails if any case leaves a file behind.
        const QString path = dir.filePath("bad.png");
        EXPECT_FALSE(CScreenCapture::WriteToFile(path, bmp.constData(), static_cast<std::size_t>(bmp.size())))
            << c.what;
        EXPECT_FALSE(QFile::exists(path)) << c.what;
    }
}

// Random damage to the headers and random truncation: whatever passes the check decodes
// within bounds, nothing crashes (run under the sanitizers, this is where faults show).
TEST(MalformedBmpTest, RandomDamageNeverCrashes)
{
    // A fixed seed makes a failing round repeat on every run.
    QRandomGenerator random(20080412);
    const QByteArray good = DeviceBmp(9, 7);
    for (int round = 0; round < 3000; ++round) {
        QByteArray bmp = good;
        // Each round changes one to four bytes, only within the first 54 bytes, which hold the
        // headers.
        const int flips = 1 + static_cast<int>(random.bounded(4));
        for (int f = 0; f < flips; ++f)
            bmp[static_cast<int>(random.bounded(54))] = static_cast<char>(random.bounded(256));
        // Every third round also cuts the data to a random length below its size.
        if (round % 3 == 0)
            bmp.truncate(static_cast<int>(random.bounded(bmp.size())));
        const gd::codec::Picture picture = gd::codec::DecodeMemory(bmp, ImageType::Bmp);
        // Only a decoded picture is checked: it must also pass CheckBmp, and neither side may
        // exceed kMaxPictureSide.
        if (!picture.IsEmpty()) {
            EXPECT_EQ(gd::codec::CheckBmp(bmp), BmpProblem::None);
            EXPECT_LE(picture.Width(), gd::codec::kMaxPictureSide);
            EXPECT_LE(picture.Height(), gd::codec::kMaxPictureSide);
        }
    }
}

TEST(MalformedBmpTest, TopDownAndPaletteBmpsStillDecode)
{
    QByteArray topDown = DeviceBmp(8, 8);
    // A negative height marks rows stored top-down; -8 is still a valid 8-row picture.
    Put32(topDown, 22, static_cast<std::uint32_t>(-8));
    EXPECT_EQ(gd::codec::CheckBmp(topDown), BmpProblem::None);
    EXPECT_EQ(gd::codec::DecodeMemory(topDown, ImageType::Bmp).Width(), 8);

    QByteArray indexed;
    QBuffer buffer(&indexed);
    buffer.open(QIODevice::WriteOnly);
    // Qt writes an 8-bit BMP with a palette, a layout other than the device's 24-bit one.
    TestPicture(5, 3).convertToFormat(QImage::Format_Indexed8).save(&buffer, "bmp");
    EXPECT_EQ(gd::codec::CheckBmp(indexed), BmpProblem::None);
    EXPECT_EQ(gd::codec::DecodeMemory(indexed, ImageType::Bmp).Height(), 3);
}

// A PNG whose header declares 100000 x 100000 pixels: refused by the size check and the
// allocation limit, without a crash.
TEST(DecoderLimitsTest, OversizedPngIsRefused)
{
    // Qt's allocation limit is counted in megabytes, so the constant is compared in that unit.
    gd::codec::SetDecoderLimits();
    EXPECT_EQ(QImageReader::allocationLimit(), gd::codec::kAllocationLimitMB);
    QByteArray png("\x89PNG\r\n\x1A\n", 8);
    QByteArray ihdr("IHDR");
    // PNG stores width and height big-endian, highest byte first.
    for (std::uint32_t v : { 100000u, 100000u }) {
        for (int shift = 24; shift >= 0; shift -= 8)
            ihdr.append(static_cast<char>((v >> shift) & 0xFF));
    }
    // Bit depth 8 and colour type 2 (RGB), followed by zero for compression, filter and interlace.
    ihdr.append("\x08\x02\x00\x00\x00", 5);
    // The length covers the body only, so the four kind bytes are taken off. The CRC covers kind
    // and body, and both numbers are big-endian.
    const auto chunk = [&png](const QByteArray& kindAndBody) {
        const auto length = static_cast<std::uint32_t>(kindAndBody.size() - 4);
        for (int shift = 24; shift >= 0; shift -= 8)
            png.append(static_cast<char>((length >> shift) & 0xFF));
        png.append(kindAndBody);
        const auto crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(kindAndBody.constData()), static_cast<uInt>(kindAndBody.size())));
        for (int shift = 24; shift >= 0; shift -= 8)
            png.append(static_cast<char>((crc >> shift) & 0xFF));
    };
    chunk(ihdr);
    chunk(QByteArray("IEND"));
    EXPECT_TRUE(gd::codec::DecodeMemory(png, ImageType::Png).IsEmpty());
    // With the type unknown, the content is recognised as PNG and must be refused the same way.
    EXPECT_TRUE(gd::codec::DecodeMemory(png, ImageType::Unknown).IsEmpty());
}

TEST(DecoderTest, ContentIsRecognisedWhenTheTypeIsWrongOrUnknown)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    TestPicture(12, 7).save(&buffer, "jpeg");
    EXPECT_EQ(gd::codec::RecogniseContent(jpeg), ImageType::Jpeg);
    // DecodeMemory trusts the content over the claimed type. DecodeAs, below, forces the type and
    // so fails on JPEG bytes.
    for (ImageType claimed : { ImageType::Png, ImageType::Gif, ImageType::Bmp, ImageType::Unknown })
        EXPECT_EQ(gd::codec::DecodeMemory(jpeg, claimed).Width(), 12);
    EXPECT_TRUE(gd::codec::DecodeAs(jpeg, ImageType::Png).IsEmpty());
    EXPECT_TRUE(gd::codec::DecodeMemory("plain text, no picture", ImageType::Unknown).IsEmpty());
}

// --- Colour reduction ------------------------------------------------------------------------

double ChannelError(const QImage& indexed, const QImage& source, int x0, int x1)
{
    // Mean of each column band compared with the source's mean: dithering keeps the average.
    double total = 0;
    for (int y = 0; y < source.height(); ++y)
        for (int x = x0; x < x1; ++x)
            total += qRed(indexed.pixel(x, y)) - qRed(source.pixel(x, y));
    // Only red is compared, and the differences are summed with their signs, so dithering's
    // overshoots and undershoots cancel. A 16-column band at 32 rows averages over 512 pixels.
    return std::abs(total / ((x1 - x0) * source.height()));
}

TEST(DitherTest, GradientUsesMoreThanTheNearestColours)
{
    // A smooth red ramp with some blue: most values fall between the palette's levels.
    QImage gradient(256, 32, QImage::Format_RGB32);
    for (int y = 0; y < gradient.height(); ++y)
        for (int x = 0; x < gradient.width(); ++x)
            gradient.setPixel(x, y, qRgb(x, 40, 200 - y));

    const QImage dithered = gd::codec::DitherToFixedPalette(gradient);
    const QImage nearest = gd::codec::MapToFixedPalette(gradient);
    ASSERT_EQ(dithered.format(), QImage::Format_Indexed8);
    ASSERT_EQ(dithered.colorTable(), gd::codec::FixedPalette());

    int differing = 0;
    for (int y = 0; y < gradient.height(); ++y)
        for (int x = 0; x < gradient.width(); ++x)
            differing += dithered.pixelIndex(x, y) != nearest.pixelIndex(x, y);
    // More than a fifth of the pixels (1638 of 8192) must take a palette index other than the
    // nearest one.
    EXPECT_GT(differing, gradient.width() * gradient.height() / 5);

    // Band by band, the dithered picture's average stays near the source's; the nearest
    // colours alone are off by up to half a cube step.
    double worstDithered = 0;
    double worstNearest = 0;
    for (int x0 = 0; x0 < 256; x0 += 16) {
        worstDithered = std::max(worstDithered, ChannelError(dithered, gradient, x0, x0 + 16));
        worstNearest = std::max(worstNearest, ChannelError(nearest, gradient, x0, x0 + 16));
    }
    EXPECT_LT(worstDithered, 4.0);
    EXPECT_GT(worstNearest, 10.0);
}

TEST(DitherTest, PaletteIsFixedAndExactColoursMapToThemselves)
{
    const auto& palette = gd::codec::FixedPalette();
    ASSERT_EQ(palette.size(), 256);
    // Each entry must map back to its own index. Two equal entries would fail this, because only
    // one index can come back for them.
    for (int i = 0; i < palette.size(); ++i)
        EXPECT_EQ(gd::codec::NearestPaletteIndex(qRed(palette[i]), qGreen(palette[i]), qBlue(palette[i])), i) << i;
    // A flat colour of the palette stays flat: no error to diffuse.
    QImage flat(10, 10, QImage::Format_RGB32);
    flat.fill(qRgb(102, 204, 51));
    const QImage reduced = gd::codec::DitherToFixedPalette(flat);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            ASSERT_EQ(reduced.pixel(x, y), qRgb(102, 204, 51));
}

// --- Bitmap export and drawing ---------------------------------------------------------------

std::uint32_t Get32(const QByteArray& b, int at)
{
    // memcpy reads the four bytes in host order without an unaligned access.
    std::uint32_t v = 0;
    std::memcpy(&v, b.constData() + at, 4);
    return v;
}

TEST(PackedDibTest, InfoHeaderAndBottomUpPaddedRows)
{
    // 5 pixels × 3 bytes is 15, and rows are padded to a multiple of 4, giving 16.
    const QImage picture = TestPicture(5, 3); // 15 bytes a row, padded to 16
    const QByteArray dib = gd::codec::Picture(picture).ToPackedDib();
    // A 40-byte info header and 3 rows of 16 bytes; a 24-bit picture carries no colour table.
    ASSERT_EQ(dib.size(), 40 + 16 * 3);
    EXPECT_EQ(Get32(dib, 0), 40u);
    EXPECT_EQ(Get32(dib, 4), 5u);
    EXPECT_EQ(Get32(dib, 8), 3u); // positive: bottom-up
    // The bits-per-pixel field is 16 bits wide. Reading its low byte is enough, since 24 fits in
    // one byte.
    EXPECT_EQ(dib[14], 24);
    EXPECT_EQ(Get32(dib, 16), 0u);
    // The first stored row is the picture's bottom row, blue first.
    const QRgb bottomLeft = picture.pixel(0, 2);
    EXPECT_EQ(static_cast<unsigned char>(dib[40]), qBlue(bottomLeft));
    EXPECT_EQ(static_cast<unsigned char>(dib[41]), qGreen(bottomLeft));
    EXPECT_EQ(static_cast<unsigned char>(dib[42]), qRed(bottomLeft));
    EXPECT_EQ(dib[40 + 15], 0); // padding
    const QRgb topRight = picture.pixel(4, 0);
    // The top row is stored last, at 40 + 2 × 16. Pixel x = 4 starts 12 bytes into that row.
    EXPECT_EQ(static_cast<unsigned char>(dib[40 + 32 + 12]), qBlue(topRight));

    // An 8-bit picture carries its colour table.
    const QByteArray dib8 = gd::codec::Picture(picture).ReducedTo8Bit().ToPackedDib();
    EXPECT_EQ(dib8[14], 8);
    EXPECT_EQ(Get32(dib8, 32), 256u);
    // 256 colours of 4 bytes, then 3 rows of 5 bytes each padded to 8.
    EXPECT_EQ(dib8.size(), 40 + 256 * 4 + 8 * 3);

    EXPECT_TRUE(gd::codec::Picture().ToPackedDib().isEmpty());
}

// image/bmp on the desktop is a file: the file header before the same packed bitmap, with the
// offset of the rows past the colour table, which checkers and readers take as a file.
TEST(PackedDibTest, BmpFileIsTheFileHeaderAndThePackedBitmap)
{
    const QImage picture = TestPicture(5, 3);
    for (const gd::codec::Picture& p : { gd::codec::Picture(picture), gd::codec::Picture(picture).ReducedTo8Bit() }) {
        const QByteArray dib = p.ToPackedDib();
        const QByteArray file = gd::codec::ToBmpFile(p.Image());
        SCOPED_TRACE(p.BitsPerPixel());
        ASSERT_EQ(file.size(), 14 + dib.size());
        EXPECT_TRUE(file.startsWith("BM"));
        EXPECT_EQ(Get32(file, 2), static_cast<std::uint32_t>(file.size()));
        EXPECT_EQ(Get32(file, 6), 0u);
        // The rows start after both headers and the colour table: 54 for 24 bits, and 14 + 40 +
        // 1024 = 1078 for 8 bits.
        EXPECT_EQ(Get32(file, 10), 14u + 40u + Get32(dib, 32) * 4u);
        EXPECT_EQ(file.mid(14), dib);
        EXPECT_EQ(gd::codec::CheckBmp(file), gd::codec::BmpProblem::None);
        QImage back;
        ASSERT_TRUE(back.loadFromData(file, "BMP"));
        // Both sides are converted to RGB32 because the loaded picture and the original may have
        // different formats.
        EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), p.Image().convertToFormat(QImage::Format_RGB32));
    }
    EXPECT_TRUE(gd::codec::ToBmpFile(QImage()).isEmpty());
}

TEST(DrawTest, StretchesWithoutSmoothing)
{
    QImage source(2, 2, QImage::Format_RGB32);
    source.setPixel(0, 0, qRgb(255, 0, 0));
    source.setPixel(1, 0, qRgb(0, 255, 0));
    source.setPixel(0, 1, qRgb(0, 0, 255));
    source.setPixel(1, 1, qRgb(255, 255, 255));
    QImage target(10, 10, QImage::Format_RGB32);
    target.fill(Qt::black);
    {
        QPainter painter(&target);
        // The 2 × 2 picture is stretched onto an 8 × 8 rectangle at (1, 1), so each source pixel
        // covers a 4 × 4 block. For x = 5, (5 - 1) / 4 gives column 1.
        gd::codec::Picture(source).Draw(painter, QRect(1, 1, 8, 8));
    }
    // Every pixel inside is one source pixel exactly; the border stays untouched.
    for (int y = 1; y < 9; ++y)
        for (int x = 1; x < 9; ++x)
            ASSERT_EQ(target.pixel(x, y), source.pixel((x - 1) / 4, (y - 1) / 4)) << x << ',' << y;
    // Row and column 0 and 9 lie outside the rectangle and keep the black fill.
    EXPECT_EQ(target.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(target.pixel(9, 9), qRgb(0, 0, 0));
}

} // namespace
