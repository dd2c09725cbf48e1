#pragma once
// Telling a recording from a still picture, and playing it.
//
// A recording is an animated PNG (an animation control chunk before the picture data) or a
// GIF with more than one picture. Code that wants one picture takes the first frame, which is
// what the picture decoders give for such a file; code that shows a recording plays it with
// CRecordingPlayer. Safe on any thread.

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace gd::store {

// Whether the file at path is an animated PNG or an animated GIF, from its structure alone
// (the first 16 MB at most).
bool IsRecordingFile(const QString& path);

// The frames of a recording as a viewer shows them, one after the other, each whole
// (32-bit RGB) with how long it stays. Animated PNG frames are composed as their control
// chunks say (any colour type, blend and dispose); GIF frames as Qt's reader gives them.
class CRecordingPlayer {
public:
    struct Frame {
        QImage picture;
        int delayMs = 0;
    };
    // Frames kept at most, in bytes of pixels: a longer recording plays its beginning.
    static constexpr qint64 kMaxFrameBytes = qint64 { 256 } * 1024 * 1024;

    // Reads and decodes the file; false (and no frames) when it is no recording.
    bool Open(const QString& path);
    const std::vector<Frame>& Frames() const { return m_frames; }

private:
    bool OpenPng(const QByteArray& data);
    bool OpenGif(const QString& path);
    bool Full() const;
    std::vector<Frame> m_frames;
};

} // namespace gd::store
