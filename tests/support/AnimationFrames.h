#pragma once
// Animated pictures (PNG and GIF recordings) decoded by ffmpeg, which shares no code with the
// program's writers: every frame as the viewer shows it (32-bit RGB) with the time it comes on
// screen and how long it stays there.

#include <QImage>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

struct AnimationFrame {
    QImage picture; // Format_RGB32
    std::int64_t startMs = 0;
    std::int64_t durationMs = 0;
};

// The frames of the file, in order. Nothing when ffmpeg is not installed (the test skips); an
// empty list when it could not decode the file.
std::optional<std::vector<AnimationFrame>> DecodeAnimation(const QString& path);

// The frame on screen at timeMs after the start (the last one past the end); null when none.
const AnimationFrame* FrameAt(const std::vector<AnimationFrame>& frames, std::int64_t timeMs);

// What a test that needs ffmpeg prints when it skips.
inline constexpr const char* kNoAnimationDecoder = "ffmpeg is not installed";
