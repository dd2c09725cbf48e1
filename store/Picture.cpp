/*
 * Wraps one QImage and turns it into files or into drawing. Encode writes the whole file into
 * memory: GIF goes through WriteGif, dithered to the fixed palette unless it is already indexed
 * with at most 256 colours, and the other types go through QImageWriter. Save calls Encode before
 * touching the disk, follows any link, and hands the bytes to WriteFileReplacing. Draw stretches
 * the picture without smoothing.
 */
#include "Picture.h"

#include "FileWrites.h"
#include "FixedPalette.h"
#include "GifWriter.h"
#include "LogStream.h"
#include "PackedDib.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>

#include <unistd.h>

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
    // Any other format reports QImage's own depth; ARGB32, for example, gives 32.
    return m_image.depth();
}

Picture Picture::ReducedTo8Bit() const
{
    if (m_image.isNull())
        return {};
    return Picture(DitherToFixedPalette(m_image));
}

bool Picture::Encode(ImageType type, QByteArray& out) const
{
    out.clear();
    if (m_image.isNull() || type == ImageType::Unknown)
        return false;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    bool written = false;
    if (type == ImageType::Gif) {
        // An indexed picture with more than 256 colours is dithered like a true-colour one.
        const bool indexed = m_image.format() == QImage::Format_Indexed8 && m_image.colorCount() <= 256;
        written = WriteGif(indexed ? m_image : DitherToFixedPalette(m_image), buffer);
    } else {
        const char* format = type == ImageType::Bmp ? "bmp" : type == ImageType::Jpeg ? "jpeg" : "png";
        QImageWriter writer(&buffer, format);
        if (type == ImageType::Jpeg)
            writer.setQuality(kJpegQuality);
        written = writer.write(m_image);
    }
    // A failed write can leave partial bytes in the buffer; clearing them keeps out empty whenever
    // the result is false.
    if (!written)
        out.clear();
    return written;
}

bool Picture::Save(const QString& path, ImageType type) const
{
    QByteArray bytes;
    // Encoding first means a picture that cannot be encoded leaves the file on disk untouched.
    if (!Encode(type, bytes))
        return false;
    // A link is followed to the file it names (as far as links go), which is then replaced.
    QFileInfo target(path);
    // The walk stops after 40 links. A longer chain or a loop still ends on a link, and then path
    // itself is written.
    for (int depth = 0; depth < 40 && target.isSymLink(); ++depth)
        target.setFile(target.symLinkTarget());
    const QString file = target.isSymLink() ? path : target.filePath();
    // A file that does not exist passes. One that exists but is not writable is refused.
    if (::access(QFile::encodeName(file).constData(), F_OK) == 0
        && ::access(QFile::encodeName(file).constData(), W_OK) != 0) {
        LogAt(1) << "Failed to write " << path << ": the file may not be written";
        return false;
    }
    const gd::desktop::FileError error = gd::desktop::WriteFileReplacing(file, bytes, 0666, true);
    if (error.Failed())
        LogAt(1) << "Failed to write " << path << ": " << error.Text();
    return !error.Failed();
}

QByteArray Picture::ToPackedDib() const
{
    return gd::codec::ToPackedDib(m_image);
}

void Picture::Draw(QPainter& painter, const QRect& target) const
{
    if (m_image.isNull() || target.isEmpty())
        return;
    // The painter's state is saved and restored so that the render hint does not stay set on the
    // caller's painter.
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
