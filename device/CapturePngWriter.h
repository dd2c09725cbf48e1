#pragma once
// A fast PNG writer for device captures. A capture is a user interface drawn in flat colours,
// which deflates best without row filters; the rows are compressed in pieces on the worker
// threads (ParallelDeflate.h) at a quick level, making files smaller than a default zlib PNG in
// a fraction of the time. Only the device's own picture layout is taken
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

// The whole PNG file in memory (Written: encoded). `file` views a buffer of the calling
// thread's, valid until its next EncodeCapturePng or WriteCapturePng; pDecoded, when given,
// receives the picture as KeepWrittenPicture keeps it (null when out of memory).
PngWriteResult EncodeCapturePng(QByteArrayView bmp, QByteArrayView& file, QImage* pDecoded = nullptr);

// Written in full to a temporary file, every write, the sync and the close checked, and
// renamed over `path`, so that a crash or a full disk leaves the old file or the new one;
// under TransientCaptureWrites, written straight into `path` (never through a symbolic link)
// and not synced.
PngWriteResult WriteCapturePng(const QString& path, QByteArrayView bmp);

// While one lives, captures that the calling thread writes need not survive a crash: live
// frames, which the next frame replaces a moment later. A sync per frame would stall the disk
// several times a second for nothing. (A session storing a capture skips only the sync: the
// file still gets its name only once it is complete.)
class TransientCaptureWrites {
public:
    TransientCaptureWrites();
    ~TransientCaptureWrites();
    TransientCaptureWrites(const TransientCaptureWrites&) = delete;
    TransientCaptureWrites& operator=(const TransientCaptureWrites&) = delete;
    static bool Active();
};

// While one lives, the capture files the calling thread writes as PNG through this writer
// (WriteCapturePng, or a session storing a capture) keep the picture of the file, as Qt's PNG
// decoder gives it back from that file (32-bit RGB, every pixel equal): live mode shows a
// frame without reading again the file it has just written. Scopes nest; the innermost keeps.
class KeepWrittenPicture {
public:
    KeepWrittenPicture();
    ~KeepWrittenPicture();
    KeepWrittenPicture(const KeepWrittenPicture&) = delete;
    KeepWrittenPicture& operator=(const KeepWrittenPicture&) = delete;

    // The file last written on this thread while this scope lived, and its picture (taken
    // once); an empty path and a null picture when that write failed or left the picture to
    // the general codec, or when there was none.
    const QString& Path() const { return m_strPath; }
    QImage TakePicture();

    // For writers: whether a scope of this thread wants the picture, and what it keeps (an
    // empty path and a null picture when the write failed or was not this writer's).
    static bool Wanted();
    static void Record(const QString& path, QImage picture);

private:
    KeepWrittenPicture* m_pOuter;
    QString m_strPath;
    QImage m_picture;
};

} // namespace gd::device
