#include "Picture.h"

#include "FixedPalette.h"
#include "GifWriter.h"
#include "PackedDib.h"

#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>

namespace gd::codec {

namespace {

// Screenshots are mostly text and lines, which suffer at the usual 75.
constexpr int kJpegQuality = 90;

} // namespace

Picture::Picture(QImage image)
    : m_image(std::move(image))
{
}

int Picture::BitsPerPixel() const
{
    if (m_image.isNull())
        return 0;
    if (m_image.format() == QImage::Format_Indexed8)
        return 8;
    // RGB32 keeps an unused byte per pixel for speed; its colour content is 24-bit.
    if (m_image.format() == QImage::Format_RGB32 || m_image.format() == QImage::Format_RGB888)
        return 24;
    return m_image.depth();
}

Picture Picture::ReducedTo8Bit() const
{
    if (m_image.isNull())
        return {};
    return Picture(DitherToFixedPalette(m_image));
}

bool Picture::Save(const QString& path, ImageType type) const
{
    if (m_image.isNull() || type == ImageType::Unknown)
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;

    bool written = false;
    if (type == ImageType::Gif) {
        const bool indexed = m_image.format() == QImage::Format_Indexed8 && m_image.colorCount() <= 256;
        written = WriteGif(indexed ? m_image : DitherToFixedPalette(m_image), file);
    } else {
        const char* format = type == ImageType::Bmp ? "bmp" : type == ImageType::Jpeg ? "jpeg" : "png";
        QImageWriter writer(&file, format);
        if (type == ImageType::Jpeg)
            writer.setQuality(kJpegQuality);
        written = writer.write(m_image);
    }
    if (!written) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QByteArray Picture::ToPackedDib() const
{
    return gd::codec::ToPackedDib(m_image);
}

void Picture::Draw(QPainter& painter, const QRect& target) const
{
    if (m_image.isNull() || target.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (m_image.hasAlphaChannel()) {
        // A plain colour copy: the stored colour of every pixel, whatever its alpha.
        painter.drawImage(target, m_image.convertToFormat(QImage::Format_ARGB32).convertToFormat(QImage::Format_RGB32),
            m_image.rect());
    } else {
        painter.drawImage(target, m_image, m_image.rect());
    }
    painter.restore();
}

} // namespace gd::codec
