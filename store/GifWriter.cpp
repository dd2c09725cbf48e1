/*
 * Encodes one indexed picture as a GIF through giflib, with bytes going to a QIODevice through a
 * write callback. WriteGif pads the picture's colour table to a power-of-two global map, then
 * writes the screen and image descriptors and the rows one at a time. Once the encoder is open, it
 * is always closed, whatever failed before.
 */
#include "GifWriter.h"

#include <QIODevice>

#include <gif_lib.h>

#include <algorithm>
#include <vector>

namespace gd::codec {

namespace {

int WriteToDevice(GifFileType* gif, const GifByteType* bytes, int length)
{
    auto* device = static_cast<QIODevice*>(gif->UserData);
    const qint64 written = device->write(reinterpret_cast<const char*>(bytes), length);
    // Anything short of the full length returns 0, so giflib sees the write as incomplete.
    return written == length ? length : 0;
}

// giflib's colour map wants a power of two from 2 to 256 entries.
int MapSizeFor(qsizetype colours)
{
    // Doubles from 2, so 5 colours give 8 and 256 give 256.
    int size = 2;
    while (size < colours)
        size *= 2;
    return size;
}

} // namespace

bool WriteGif(const QImage& picture, QIODevice& out)
{
    if (picture.format() != QImage::Format_Indexed8 || picture.isNull() || picture.colorCount() > 256)
        return false;

    // A picture with 0 or 1 colours still gets a 2-entry map; the padding entries stay black.
    const int mapSize = MapSizeFor(std::max<qsizetype>(picture.colorCount(), 2));
    std::vector<GifColorType> colours(static_cast<std::size_t>(mapSize), GifColorType { 0, 0, 0 });
    for (int i = 0; i < picture.colorCount(); ++i) {
        const QRgb c = picture.color(i);
        colours[static_cast<std::size_t>(i)] = GifColorType { static_cast<GifByteType>(qRed(c)),
            static_cast<GifByteType>(qGreen(c)), static_cast<GifByteType>(qBlue(c)) };
    }

    int error = 0;
    GifFileType* gif = EGifOpen(&out, WriteToDevice, &error);
    if (!gif)
        return false;
    ColorMapObject* map = GifMakeMapObject(mapSize, colours.data());
    bool ok = map != nullptr;
    // A map of 256 gives 8 bits, one of 8 gives 3.
    const int bitsPerPixel = GifBitSize(mapSize);
    ok = ok && EGifPutScreenDesc(gif, picture.width(), picture.height(), bitsPerPixel, 0, map) == GIF_OK;
    // The image fills the screen at (0, 0), is not interlaced and has no local map, so the global
    // map applies.
    ok = ok && EGifPutImageDesc(gif, 0, 0, picture.width(), picture.height(), false, nullptr) == GIF_OK;
    std::vector<GifPixelType> row(static_cast<std::size_t>(picture.width()));
    for (int y = 0; ok && y < picture.height(); ++y) {
        const uchar* line = picture.constScanLine(y);
        // Indices past the colour table would point at black padding; keep them inside it.
        for (int x = 0; x < picture.width(); ++x)
            row[static_cast<std::size_t>(x)] = line[x] < mapSize ? line[x] : 0;
        // The loop runs only while ok holds, so the first failed row stops the writing.
        ok = EGifPutLine(gif, row.data(), picture.width()) == GIF_OK;
    }
    if (EGifCloseFile(gif, &error) != GIF_OK)
        ok = false;
    GifFreeMapObject(map);
    return ok;
}

} // namespace gd::codec
