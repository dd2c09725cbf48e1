#pragma once
// A fast PNG writer for device captures. A capture is a user interface drawn in flat colours,
// which deflates best without row filters; libdeflate at level 6 then makes files smaller than
// a default zlib PNG in a fraction of the time. Only the device's own picture layout is taken
// (24-bit, uncompressed, 40-byte info header, rows padded to 4 bytes, either row order);
// anything else is left to the general picture codec.

#include <QByteArrayView>
#include <QString>

namespace gd::device {

enum class PngWriteResult {
    Written,
    NotDeviceLayout, // use the general codec
    Failed,
};

PngWriteResult WriteCapturePng(const QString& path, QByteArrayView bmp);

} // namespace gd::device
