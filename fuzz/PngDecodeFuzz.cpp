// Fuzz target for PNG files from outside: the quick decoder of plain PNG files
// (store/PngDecoder.h) and the codec that tries it before Qt's decoder (store/PictureDecoder.h).
// Whatever the bytes: nothing reads outside them; a file the quick decoder takes gives exactly
// the picture Qt's decoder gives, within the decoder limits, also when decoded into the memory
// of another picture; and the codec's answer is then the same picture. The chunks' checksums
// are set right before the decoders see the bytes, so that changed inputs reach past them.

#include "BmpCheck.h"
#include "PictureDecoder.h"
#include "PngDecoder.h"

#include <QBuffer>
#include <QImageReader>

#include <cstddef>
#include <cstdint>

#include <zlib.h>

using namespace gd::codec;

namespace {

std::uint32_t BE32(const QByteArray& b, qsizetype at)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(b.constData() + at);
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16
        | static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// The bytes with every whole chunk's checksum made right, from the signature's end on.
QByteArray WithChecksums(const std::uint8_t* data, std::size_t size)
{
    QByteArray b(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (qsizetype at = 8; at + 12 <= b.size();) {
        const std::uint32_t length = BE32(b, at);
        if (length > static_cast<std::uint64_t>(b.size() - at - 12))
            break;
        const auto* typed = reinterpret_cast<const Bytef*>(b.constData() + at + 4);
        const auto crc = static_cast<std::uint32_t>(crc32(0, typed, 4 + length));
        char* out = b.data() + at + 8 + length;
        for (int i = 0; i < 4; ++i)
            out[i] = static_cast<char>(crc >> (24 - 8 * i));
        at += 12 + static_cast<qsizetype>(length);
    }
    return b;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QByteArray file = WithChecksums(data, size);
    const QByteArrayView png(file);
    QImage quick;
    if (!DecodePlainPng(png, quick))
        return 0;
    if (quick.format() != QImage::Format_RGB32 || quick.width() > kMaxPictureSide || quick.height() > kMaxPictureSide
        || std::int64_t { quick.width() } * quick.height() > kMaxPicturePixels)
        __builtin_trap();

    SetDecoderLimits();
    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    if (reader.read().convertToFormat(QImage::Format_RGB32) != quick)
        __builtin_trap();

    QImage reused(quick.size(), QImage::Format_RGB32);
    reused.fill(0x12345678);
    if (!DecodePlainPng(png, reused) || reused != quick || DecodeMemory(png, ImageType::Png, &reused).Image() != quick)
        __builtin_trap();
    return 0;
}
