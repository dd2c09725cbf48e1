#pragma once
// Decoding BMP, GIF, JPEG and PNG pictures from memory or from a file.
//
// Everything decoded here may come from outside: BMP data is checked by CheckBmp first, and
// Qt's image allocation limit is set to kAllocationLimitMB before the first decode, so an
// oversized picture is refused instead of exhausting memory. Safe to call from any thread.

#include "Picture.h"

#include <QByteArrayView>
#include <QImage>
#include <QString>

namespace gd::codec {

// Largest decoded picture in megabytes (a 8192 x 8192 32-bit picture).
inline constexpr int kAllocationLimitMB = 256;
// Largest picture file read into memory.
inline constexpr qint64 kMaxFileBytes = qint64 { 256 } * 1024 * 1024;

// Sets Qt's image allocation limit (done by every decode; call early to make it explicit).
void SetDecoderLimits();

// The format the content starts like ("BM", "GIF8", FF D8 FF, the PNG signature), else Unknown.
ImageType RecogniseContent(QByteArrayView data);

// `reuse`, when given, is a picture whose memory a decode of a PNG file may use again (its
// content is then replaced, and the picture returned shares it): a thread that decodes file after file, each
// only for a moment, then neither allocates nor faults in fresh pages for every one.

// Decodes data as the given type only; an empty picture on any failure.
Picture DecodeAs(QByteArrayView data, ImageType type, QImage* reuse = nullptr);

// Decodes as the given type; when that is Unknown or fails, as the type the content shows.
Picture DecodeMemory(QByteArrayView data, ImageType type, QImage* reuse = nullptr);

// Reads the file (up to kMaxFileBytes) and decodes it as DecodeMemory does.
Picture DecodeFile(const QString& path, ImageType type, QImage* reuse = nullptr);

} // namespace gd::codec
