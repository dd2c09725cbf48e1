#include "PictureDecoder.h"

#include "BmpCheck.h"
#include "PngDecoder.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <mutex>

namespace gd::codec {

namespace {

const char* QtFormatName(ImageType type)
{
    switch (type) {
    case ImageType::Bmp:
        return "bmp";
    case ImageType::Gif:
        return "gif";
    case ImageType::Jpeg:
        return "jpeg";
    case ImageType::Png:
        return "png";
    case ImageType::Unknown:
        break;
    }
    return nullptr;
}

bool StartsWith(QByteArrayView data, QByteArrayView prefix)
{
    return data.size() >= prefix.size() && data.first(prefix.size()) == prefix;
}

} // namespace

void SetDecoderLimits()
{
    static std::once_flag once;
    std::call_once(once, [] { QImageReader::setAllocationLimit(kAllocationLimitMB); });
}

ImageType RecogniseContent(QByteArrayView data)
{
    if (StartsWith(data, "BM"))
        return ImageType::Bmp;
    if (StartsWith(data, "GIF87a") || StartsWith(data, "GIF89a"))
        return ImageType::Gif;
    if (StartsWith(data, QByteArrayView("\xFF\xD8\xFF", 3)))
        return ImageType::Jpeg;
    if (StartsWith(data, QByteArrayView("\x89PNG\r\n\x1A\n", 8)))
        return ImageType::Png;
    return ImageType::Unknown;
}

Picture DecodeAs(QByteArrayView data, ImageType type, QImage* reuse)
{
    const char* format = QtFormatName(type);
    if (!format || data.isEmpty())
        return {};
    if (type == ImageType::Bmp && CheckBmp(data) != BmpProblem::None)
        return {};
    // Other decoders than PNG's may leave pixels of a picture used again as they were.
    QImage own;
    QImage& image = reuse && type == ImageType::Png ? *reuse : own;
    // The plain PNG files the program writes itself are decoded without Qt's reader.
    if (type == ImageType::Png && DecodePlainPng(data, image))
        return Picture(image);
    SetDecoderLimits();

    // The reader only reads; the buffer wraps the caller's bytes without copying them.
    QByteArray bytes = QByteArray::fromRawData(data.data(), data.size());
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    const QSize size = reader.size();
    if (size.isValid()
        && (size.width() > kMaxPictureSide || size.height() > kMaxPictureSide
            || qint64 { size.width() } * size.height() > kMaxPicturePixels))
        return {};
    if (!reader.read(&image))
        return {};
    return Picture(image);
}

Picture DecodeMemory(QByteArrayView data, ImageType type, QImage* reuse)
{
    if (type != ImageType::Unknown) {
        if (Picture p = DecodeAs(data, type, reuse); !p.IsEmpty())
            return p;
    }
    const ImageType seen = RecogniseContent(data);
    if (seen == ImageType::Unknown || seen == type)
        return {};
    return DecodeAs(data, seen, reuse);
}

Picture DecodeFile(const QString& path, ImageType type, QImage* reuse)
{
    // Only regular files: a FIFO or device named like a picture would block or never end.
    if (!QFileInfo(path).isFile())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes)
        return {};
    const QByteArray data = file.read(kMaxFileBytes);
    return DecodeMemory(data, type, reuse);
}

} // namespace gd::codec
