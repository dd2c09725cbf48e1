#pragma once
// The picture codec's object: one decoded picture in memory. It knows its size, can be
// copied, reduced to 8 bits per pixel over a fixed palette, saved as BMP, GIF, JPEG or PNG,
// exported as a packed device-independent bitmap and stretch-drawn onto a painter.

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>

class QPainter;

namespace gd::codec {

// The picture file formats the codec reads and writes.
enum class ImageType { Unknown, Bmp, Gif, Jpeg, Png };

class Picture {
public:
    Picture() = default;
    explicit Picture(QImage image);

    bool IsEmpty() const { return m_image.isNull(); }
    int Width() const { return m_image.width(); }
    int Height() const { return m_image.height(); }
    int BitsPerPixel() const;
    const QImage& Image() const { return m_image; }

    Picture Copy() const { return Picture(m_image.copy()); }

    // 8 bits per pixel over the fixed palette of FixedPalette.h, Floyd-Steinberg dithered.
    Picture ReducedTo8Bit() const;

    // The whole file in the type, in memory. GIF needs an 8-bit picture (ReducedTo8Bit);
    // other pictures are reduced on the way. False (and out empty) when it cannot be encoded.
    bool Encode(ImageType type, QByteArray& out) const;

    // Writes the whole file under a temporary name, checks every write, the sync and the
    // close, and only then renames it into place: a failed save (a full disk) leaves no file
    // under the name, or the good one that was there, and says why in the log. A symbolic
    // link at path is followed, and a file there that may not be written is not replaced.
    bool Save(const QString& path, ImageType type) const;

    // Packed device-independent bitmap: 40-byte info header, colour table for 8-bit pictures,
    // bottom-up rows padded to 4 bytes. Empty for an empty picture.
    QByteArray ToPackedDib() const;

    // Stretches the whole picture into the target with no smoothing and no transparency.
    void Draw(QPainter& painter, const QRect& target) const;

private:
    QImage m_image;
};

} // namespace gd::codec
