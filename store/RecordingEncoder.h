#pragma once
// What CRecordingWriter asks of the encoder of one animation format (ApngWriter.h,
// AnimatedGifWriter.h). The writer keeps the file, the frame that waits for its delay and the
// picture shown so far; an encoder turns frames into the format's bytes and nothing else.
//
// Every frame is drawn over the one before (nothing is cleared between frames): a frame
// stores only its changed rectangle, and the rest of the picture stays as it was shown.
// Frames are 32-bit RGB pictures (QImage::Format_RGB32), all of the recording's size.

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>

#include <cstdint>

namespace gd::store {

class IRecordingEncoder {
public:
    virtual ~IRecordingEncoder() = default;

    // The beginning of the file, before any frame, for pictures of `size`.
    virtual bool Begin(QSize size, QByteArray& out) = 0;
    // One frame: `frame` where it differs from `shown` (what the frames so far have left on
    // the screen; null for the first frame, which is stored whole) inside `changed`, shown
    // from startMs to endMs after the recording's start. Appends the frame's bytes to out.
    virtual bool AddFrame(const QImage& frame, const QImage* shown, QRect changed, std::int64_t startMs,
        std::int64_t endMs, QByteArray& out)
        = 0;
    // The bytes that end a file of `frames` complete frames.
    virtual QByteArray End() = 0;
    // Bytes Begin wrote before the frame count was known, to be written over at offset once
    // `frames` frames are in the file; empty when the format counts none.
    virtual QByteArray CountPatch(int frames, std::int64_t& offset) const = 0;
};

// The smallest rectangle outside which a and b (same size, Format_RGB32) are equal; empty
// when they are equal everywhere.
QRect ChangedRect(const QImage& a, const QImage& b);

} // namespace gd::store
