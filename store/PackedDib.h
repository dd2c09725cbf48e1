#pragma once
// A picture as a packed device-independent bitmap, the layout of the clipboard's bitmap
// format and of the image/bmp drag data: the 40-byte info header (biSize 40, width, positive
// height, 1 plane, 8 or 24 bits per pixel, uncompressed, image size, 2835 pixels per metre in
// both directions, colours used), the colour table for 8-bit pictures (blue, green, red, 0 per
// entry), then the rows bottom-up, each padded to a multiple of 4 bytes. No file header.

#include <QByteArray>
#include <QImage>

namespace gd::codec {

// 8 bits per pixel for Format_Indexed8 pictures, 24 for everything else; empty for a null picture.
QByteArray ToPackedDib(const QImage& picture);

} // namespace gd::codec
