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

// Written in full to a temporary file, synced and renamed over `path`, so that a crash leaves
// the old file or the new one; under TransientCaptureWrites, written straight into `path`
// (never through a symbolic link) and not synced.
PngWriteResult WriteCapturePng(const QString& path, QByteArrayView bmp);

// While one lives, captures that the calling thread writes need not survive a crash: live
// frames, which the next frame replaces a moment later. A sync per frame would stall the disk
// several times a second for nothing.
class TransientCaptureWrites {
public:
    TransientCaptureWrites();
    ~TransientCaptureWrites();
    TransientCaptureWrites(const TransientCaptureWrites&) = delete;
    TransientCaptureWrites& operator=(const TransientCaptureWrites&) = delete;
    static bool Active();
};

} // namespace gd::device
