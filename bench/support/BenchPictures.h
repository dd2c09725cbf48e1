#pragma once
// Pictures like a handheld's screen, and capture caches full of them.

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <vector>

// A title bar, list rows of "text" and a menu bar; every seed a little different, so that no
// two captures are equal.
QImage ScreenLike(const QSize& size, int seed);

// The picture as the device's capture module sends it: a BMP file image, 24 bits, bottom-up.
QByteArray DeviceBmp(const QImage& picture);

// The module's compress of `bmp`, as it answers: the length word, then zlib's one-call compress
// at the default level, into `packed` (made large enough for the worst case); the answer's
// length, 0 when compress failed.
std::size_t CompressAsTheModule(const QByteArray& bmp, std::vector<unsigned char>& packed);

// `count` captures of `size` in `folder` (created), named GD_20080412_<6 digits>.png and written
// as the program stores a capture in PNG; their names, empty when a write failed.
QStringList FillCaptureCache(const QString& folder, int count, const QSize& size);
