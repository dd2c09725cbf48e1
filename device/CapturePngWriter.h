#pragma once
// A fast PNG writer for device captures. A capture is a user interface drawn in flat colours,
// which deflates best without row filters; libdeflate at level 6 then makes files smaller than
// a default zlib PNG in a fraction of the time. Only the device's own picture layout is taken
// (24-bit, uncompressed, 40-byte info header, rows padded to 4 bytes, either row order);
// anything else is left to the general picture codec.

#include <QByteArrayView>
#include <QImage>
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

// While one lives, WriteCapturePng on the calling thread keeps the picture of the file it
// wrote, as Qt's PNG decoder gives it back from that file (32-bit RGB, every pixel equal): live
// mode shows a frame without reading again the file it has just written. Scopes nest; the
// innermost keeps.
class KeepWrittenPicture {
public:
    KeepWrittenPicture();
    ~KeepWrittenPicture();
    KeepWrittenPicture(const KeepWrittenPicture&) = delete;
    KeepWrittenPicture& operator=(const KeepWrittenPicture&) = delete;

    // The file the last WriteCapturePng of this thread wrote while this scope lived, and its
    // picture (taken once); an empty path and a null picture when that write failed or left
    // the picture to the general codec, or when there was none.
    const QString& Path() const { return m_strPath; }
    QImage TakePicture();

private:
    friend PngWriteResult WriteCapturePng(const QString& path, QByteArrayView bmp);
    KeepWrittenPicture* m_pOuter;
    QString m_strPath;
    QImage m_picture;
};

} // namespace gd::device
