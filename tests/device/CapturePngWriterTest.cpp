// The fast PNG writer against Qt's PNG decoder: odd widths (row padding), both row orders, a
// picture large enough to be compressed in pieces, the layouts it leaves to the general codec,
// and the picture it keeps for live mode.

#include "CapturePngWriter.h"

#include <QColorSpace>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utility>

namespace {

void PutU32(QByteArray& b, int at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<char>(v >> (8 * i));
}

// A BMP file image whose pixel (x, y) from the top is (r, g, b) = (x*7, y*11, x+y).
QByteArray MakeBmp(int width, int height, bool bottomUp, int bits = 24)
{
    const int stride = (width * (bits / 8) + 3) & ~3;
    QByteArray b(54 + stride * height, '\0');
    b[0] = 'B';
    b[1] = 'M';
    PutU32(b, 2, static_cast<std::uint32_t>(b.size()));
    PutU32(b, 10, 54);
    PutU32(b, 14, 40);
    PutU32(b, 18, static_cast<std::uint32_t>(width));
    PutU32(b, 22, static_cast<std::uint32_t>(bottomUp ? height : -height));
    b[26] = 1;
    b[28] = static_cast<char>(bits);
    for (int y = 0; y < height; ++y) {
        const int row = bottomUp ? height - 1 - y : y;
        for (int x = 0; x < width; ++x) {
            const int at = 54 + row * stride + x * (bits / 8);
            b[at] = static_cast<char>(x + y);
            b[at + 1] = static_cast<char>(y * 11);
            b[at + 2] = static_cast<char>(x * 7);
        }
    }
    return b;
}

// A small picture with padded rows, and a WVGA one whose rows are compressed in pieces.
const QSize kSizes[] = { { 13, 7 }, { 480, 800 } };

} // namespace

TEST(CapturePngWriter, WritesTheDeviceLayoutPixelForPixel)
{
    QTemporaryDir dir;
    for (const QSize size : kSizes) {
        for (const bool bottomUp : { true, false }) {
            const QByteArray bmp = MakeBmp(size.width(), size.height(), bottomUp);
            const QString path = dir.path() + (bottomUp ? "/up.png" : "/down.png");
            ASSERT_EQ(gd::device::WriteCapturePng(path, bmp), gd::device::PngWriteResult::Written);
            const QImage png(path, "PNG");
            ASSERT_EQ(png.size(), size);
            EXPECT_EQ(png.convertToFormat(QImage::Format_RGB32),
                QImage::fromData(bmp, "BMP").convertToFormat(QImage::Format_RGB32));
            EXPECT_EQ(png.pixel(12, 6), qRgb(84, 66, 18));
        }
    }
}

TEST(CapturePngWriter, LeavesOtherLayoutsAndBrokenDataToTheCodec)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/x.png";
    EXPECT_EQ(gd::device::WriteCapturePng(path, MakeBmp(4, 4, true, 32)), gd::device::PngWriteResult::NotDeviceLayout);
    QByteArray cut = MakeBmp(4, 4, true);
    cut.chop(10);
    EXPECT_EQ(gd::device::WriteCapturePng(path, cut), gd::device::PngWriteResult::NotDeviceLayout);
    EXPECT_EQ(gd::device::WriteCapturePng(path, QByteArray("BM")), gd::device::PngWriteResult::NotDeviceLayout);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(gd::device::WriteCapturePng(dir.path() + "/no/such/folder/x.png", MakeBmp(4, 4, true)),
        gd::device::PngWriteResult::Failed);
}

// What a scope keeps is what Qt's decoder gives back from the file: same format, every pixel.
TEST(CapturePngWriter, KeepsThePictureTheFileDecodesTo)
{
    QTemporaryDir dir;
    for (const QSize size : kSizes) {
        for (const bool bottomUp : { true, false }) {
            const QString path = dir.path() + (bottomUp ? "/up.png" : "/down.png");
            gd::device::KeepWrittenPicture written;
            ASSERT_EQ(gd::device::WriteCapturePng(path, MakeBmp(size.width(), size.height(), bottomUp)),
                gd::device::PngWriteResult::Written);
            EXPECT_EQ(written.Path(), path);
            const QImage kept = written.TakePicture();
            const QImage decoded(path, "PNG");
            EXPECT_EQ(kept.format(), decoded.format());
            EXPECT_EQ(kept, decoded);
            EXPECT_EQ(kept.colorSpace(), decoded.colorSpace());
        }
    }
}

// A write that does not succeed leaves nothing kept, not even the picture of an earlier one;
// the innermost scope keeps, and a scope that has ended keeps nothing more.
TEST(CapturePngWriter, KeepsNothingFromAWriteThatDidNotSucceed)
{
    QTemporaryDir dir;
    const QString first = dir.path() + "/first.png";
    gd::device::KeepWrittenPicture outer;
    ASSERT_EQ(gd::device::WriteCapturePng(first, MakeBmp(4, 4, true)), gd::device::PngWriteResult::Written);
    {
        gd::device::KeepWrittenPicture inner;
        const std::pair<QString, QByteArray> failing[] = {
            { dir.path() + "/wide.png", MakeBmp(4, 4, true, 32) }, // left to the codec
            { dir.path() + "/no/such/folder/x.png", MakeBmp(4, 4, true) }, // cannot be written
        };
        for (const auto& [path, bmp] : failing) {
            ASSERT_EQ(gd::device::WriteCapturePng(dir.path() + "/ok.png", MakeBmp(5, 3, true)),
                gd::device::PngWriteResult::Written);
            ASSERT_EQ(inner.Path(), dir.path() + "/ok.png");
            EXPECT_NE(gd::device::WriteCapturePng(path, bmp), gd::device::PngWriteResult::Written);
            EXPECT_TRUE(inner.Path().isEmpty()) << path.toStdString();
            EXPECT_TRUE(inner.TakePicture().isNull()) << path.toStdString();
        }
    }
    EXPECT_EQ(outer.Path(), first);
    EXPECT_EQ(outer.TakePicture().size(), QSize(4, 4));
    EXPECT_TRUE(outer.TakePicture().isNull()); // taken once
}
