// Fuzz target for BMP files from outside (store/BmpCheck.h, store/PictureDecoder.h) and for the
// fast PNG writer of captures, which reads the same BMP itself (device/CapturePngWriter.h).
// Whatever the bytes: nothing reads outside them; a picture is decoded only from a file
// CheckBmp passes, at the size its header gives and within the limits; and when the PNG writer
// takes the file as the device's layout, the picture it keeps is the one the decoder gives.

#include "BmpCheck.h"
#include "CapturePngWriter.h"
#include "PictureDecoder.h"

#include <QDir>
#include <QTemporaryDir>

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

// Where the PNG writer writes; the folder goes at exit.
const QString& PngPath()
{
    static const QTemporaryDir folder(QDir::tempPath() + "/bmp_decode_fuzz-XXXXXX");
    static const QString path = folder.filePath("capture.png");
    return path;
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

    const gd::device::TransientCaptureWrites transient; // no sync per input
    gd::device::KeepWrittenPicture keep;
    const gd::device::PngWriteResult written = gd::device::WriteCapturePng(PngPath(), bmp);
    if (written == gd::device::PngWriteResult::Written) {
        const QImage kept = keep.TakePicture();
        if (problem != BmpProblem::None || picture.IsEmpty()
            || (!kept.isNull() && kept != picture.Image().convertToFormat(QImage::Format_RGB32)))
            __builtin_trap();
    }
    return 0;
}
