/*
 * Builds the packed bitmap described in PackedDib.h from a QImage. An 8-bit indexed picture is
 * written as it is, at 8 bits per pixel with its colour table; any other picture is first
 * converted to RGB888 and written at 24 bits. ToBmpFile builds the packed bitmap first and then
 * reads the colour count back out of its info header, at bytes 32 to 35, to work out where the
 * rows start.
 */
#include "PackedDib.h"

#include <algorithm>
#include <cstdint>

namespace gd::codec {

namespace {

constexpr int kInfoHeaderSize = 40;
constexpr std::uint32_t kPixelsPerMetre = 2835; // 72 dots per inch

// Little-endian, the byte order of the bitmap headers.
void Put32(char* at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

void Put16(char* at, std::uint16_t value)
{
    at[0] = static_cast<char>(value & 0xFF);
    at[1] = static_cast<char>(value >> 8);
}

} // namespace

QByteArray ToPackedDib(const QImage& picture)
{
    if (picture.isNull())
        return {};
    const bool indexed = picture.format() == QImage::Format_Indexed8;
    const QImage source = indexed ? picture : picture.convertToFormat(QImage::Format_RGB888);
    if (source.isNull())
        return {};

    const int width = source.width();
    const int height = source.height();
    const int bits = indexed ? 8 : 24;
    // Rows are padded to whole 32-bit words, worked out in 64 bits so that large widths cannot
    // overflow. For example, a width of 10 at 24 bits gives (240 + 31) / 32 * 4 = 32 bytes: 30
    // bytes of pixels and 2 of padding.
    const std::int64_t stride = (std::int64_t { width } * bits + 31) / 32 * 4;
    const std::int64_t colours = indexed ? source.colorCount() : 0;
    const std::int64_t total = kInfoHeaderSize + colours * 4 + stride * height;
    // Anything over 1 GiB returns empty, just as a null picture does.
    if (total > std::int64_t { 1 } << 30)
        return {};

    // The buffer is zero-filled, so the row padding, the fourth byte of each colour entry and the
    // header's unset fields need no writes of their own.
    QByteArray dib(static_cast<qsizetype>(total), '\0');
    char* p = dib.data();
    Put32(p + 0, kInfoHeaderSize);
    Put32(p + 4, static_cast<std::uint32_t>(width));
    // A positive height is what makes the rows bottom-up.
    Put32(p + 8, static_cast<std::uint32_t>(height));
    Put16(p + 12, 1);
    Put16(p + 14, static_cast<std::uint16_t>(bits));
    Put32(p + 16, 0);
    Put32(p + 20, static_cast<std::uint32_t>(stride * height));
    Put32(p + 24, kPixelsPerMetre);
    Put32(p + 28, kPixelsPerMetre);
    Put32(p + 32, static_cast<std::uint32_t>(colours));
    Put32(p + 36, 0);

    char* table = p + kInfoHeaderSize;
    for (int i = 0; i < colours; ++i) {
        const QRgb c = source.color(i);
        table[4 * i] = static_cast<char>(qBlue(c));
        table[4 * i + 1] = static_cast<char>(qGreen(c));
        table[4 * i + 2] = static_cast<char>(qRed(c));
    }

    char* rows = table + colours * 4;
    for (int y = 0; y < height; ++y) {
        const uchar* in = source.constScanLine(y);
        // The top source row goes last. With a height of 3, y = 0 lands at 2 * stride.
        char* out = rows + static_cast<std::int64_t>(height - 1 - y) * stride;
        if (indexed) {
            // Only width bytes are copied, so the padding keeps its zeros.
            std::copy(in, in + width, out);
            continue;
        }
        for (int x = 0; x < width; ++x) { // RGB888 holds red first; the bitmap wants blue first
            out[3 * x] = static_cast<char>(in[3 * x + 2]);
            out[3 * x + 1] = static_cast<char>(in[3 * x + 1]);
            out[3 * x + 2] = static_cast<char>(in[3 * x]);
        }
    }
    return dib;
}

QByteArray ToBmpFile(const QImage& picture)
{
    const QByteArray dib = ToPackedDib(picture);
    if (dib.isEmpty())
        return {};
    constexpr int kFileHeaderSize = 14;
    // The rows follow the info header and the colour table (biClrUsed entries of 4 bytes).
    const auto colours = static_cast<std::uint32_t>(static_cast<uchar>(dib[32]))
        | static_cast<std::uint32_t>(static_cast<uchar>(dib[33])) << 8
        | static_cast<std::uint32_t>(static_cast<uchar>(dib[34])) << 16
        | static_cast<std::uint32_t>(static_cast<uchar>(dib[35])) << 24;
    QByteArray file(kFileHeaderSize, '\0');
    char* p = file.data();
    p[0] = 'B';
    p[1] = 'M';
    Put32(p + 2, static_cast<std::uint32_t>(kFileHeaderSize + dib.size()));
    // For example, 256 colours give 14 + 40 + 1024 = 1078, and a 24-bit picture gives 54. Bytes 6
    // to 9, the reserved words, stay zero.
    Put32(p + 10, kFileHeaderSize + kInfoHeaderSize + colours * 4);
    file += dib;
    return file;
}

} // namespace gd::codec
