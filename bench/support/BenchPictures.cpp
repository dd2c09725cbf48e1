#include "BenchPictures.h"

#include "CapturePngWriter.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QRandomGenerator>

#include <zlib.h>

#include <algorithm>

QImage ScreenLike(const QSize& size, int seed)
{
    const int w = size.width();
    const int h = size.height();
    QImage image(size, QImage::Format_RGB32);
    image.fill(qRgb(255, 255, 255));
    QPainter p(&image);
    const int bar = std::max(8, h / 12);
    p.fillRect(0, 0, w, bar, QColor(0, 60, 160));
    p.fillRect(0, h - bar, w, bar, QColor(200, 200, 200));
    QRandomGenerator random(static_cast<quint32>(seed));
    const int rows = (h - 2 * bar) / 18;
    for (int row = 0; row < rows; ++row) {
        const int y = bar + 8 + row * 18;
        if (row % 2)
            p.fillRect(0, y - 2, w, 18, QColor(236, 240, 248));
        for (int x = 6; x < w - 20; x += 4 + random.bounded(5))
            p.fillRect(x, y + random.bounded(3), 2 + random.bounded(3), 6 + random.bounded(4), Qt::black);
    }
    return image;
}

QByteArray DeviceBmp(const QImage& picture)
{
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    // Qt writes an opaque picture as a 24-bit bottom-up BMP with a 40-byte header.
    if (!picture.convertToFormat(QImage::Format_RGB32).save(&buffer, "BMP"))
        return {};
    return bmp;
}

std::size_t CompressAsTheModule(const QByteArray& bmp, std::vector<unsigned char>& packed)
{
    const auto n = static_cast<uLong>(bmp.size());
    packed.resize(std::max<std::size_t>(packed.size(), 4 + compressBound(n)));
    for (int i = 0; i < 4; ++i)
        packed[static_cast<std::size_t>(i)] = static_cast<unsigned char>(n >> (8 * i));
    uLongf packedSize = static_cast<uLongf>(packed.size() - 4);
    if (compress(packed.data() + 4, &packedSize, reinterpret_cast<const Bytef*>(bmp.constData()), n) != Z_OK)
        return 0;
    return 4 + packedSize;
}

QStringList FillCaptureCache(const QString& folder, int count, const QSize& size)
{
    if (!QDir().mkpath(folder))
        return {};
    QStringList names;
    for (int i = 0; i < count; ++i) {
        const QString name = QString::asprintf("GD_20080412_%06d.png", i);
        QByteArrayView png;
        if (gd::device::EncodeCapturePng(DeviceBmp(ScreenLike(size, i)), png) != gd::device::PngWriteResult::Written)
            return {};
        QFile file(folder + '/' + name);
        if (!file.open(QIODevice::WriteOnly) || file.write(png.data(), png.size()) != png.size())
            return {};
        names << name;
    }
    return names;
}
