// Fuzz target for BMP files from outside (store/BmpCheck.h, store/PictureDecoder.h) and for the
// fast PNG encoder of captures, which reads the same BMP itself (device/CapturePngWriter.h).
// Whatever the bytes: nothing reads outside them; a picture is decoded only from a file
// CheckBmp passes, at the size its header gives and within the limits; and when the encoder
// takes the file as the device's layout, both the picture it keeps and the PNG it makes show
// what the decoder gives.

#include "BmpCheck.h"
#include "CapturePngWriter.h"
#include "PictureDecoder.h"

#include <cstddef>
#include <cstdint>

using namespace gd::codec;

namespace {

std::int32_t Int32(const std::uint8_t* data, std::size_t at)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(data[at])
        | static_cast<std::uint32_t>(data[at + 1]) << 8 | static_cast<std::uint32_t>(data[at + 2]) << 16
        | static_cast<std::uint32_t>(data[at + 3]) << 24);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView bmp(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const BmpProblem problem = CheckBmp(bmp);
    const Picture picture = DecodeAs(bmp, ImageType::Bmp);
    if (!picture.IsEmpty()) {
        const std::int64_t height = Int32(data, 22);
        if (problem != BmpProblem::None || picture.Width() != Int32(data, 18)
            || picture.Height() != (height < 0 ? -height : height) || picture.Width() > kMaxPictureSide
            || picture.Height() > kMaxPictureSide
            || std::int64_t { picture.Width() } * picture.Height() > kMaxPicturePixels)
            __builtin_trap();
    }

    QByteArrayView png;
    QImage kept;
    if (gd::device::EncodeCapturePng(bmp, png, &kept) == gd::device::PngWriteResult::Written) {
        if (problem != BmpProblem::None || picture.IsEmpty())
            __builtin_trap();
        const QImage expected = picture.Image().convertToFormat(QImage::Format_RGB32);
        if ((!kept.isNull() && kept != expected)
            || QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGB32) != expected)
            __builtin_trap();
    }
    return 0;
}
