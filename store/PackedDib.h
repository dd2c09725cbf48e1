#pragma once
// A picture as a packed device-independent bitmap (the layout of a bitmap handed over in
// memory: the 40-byte info header (biSize 40, width, positive
// height, 1 plane, 8 or 24 bits per pixel, uncompressed, image size, 2835 pixels per metre in
// both directions, colours used), the colour table for 8-bit pictures (blue, green, red, 0 per
// entry), then the rows bottom-up, each padded to a multiple of 4 bytes. No file header.
// And the same picture as a complete BMP file: the 14-byte file header ("BM", file size, two
// reserved words, offset of the rows) before the packed bitmap. That is what image/bmp means
// on the desktop's clipboard and in drag and drop: receivers read it as a file.

#include <QByteArray>
#include <QImage>

namespace gd::codec {

// 8 bits per pixel for Format_Indexed8 pictures, 24 for everything else; empty for a null picture.
QByteArray ToPackedDib(const QImage& picture);
// The BMP file of the picture; empty for a null picture.
QByteArray ToBmpFile(const QImage& picture);

} // namespace gd::codec
