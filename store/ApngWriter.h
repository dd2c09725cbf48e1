#pragma once
// Animated PNG frames: the PNG signature and header (8-bit RGB, as the program's captures),
// the animation control chunk (frame count, played without end), then per frame its control
// chunk (the changed rectangle, its delay in milliseconds, dispose "none" and blend "source":
// the rectangle replaces what was shown there and stays) and its data: the first frame as the
// picture's own data, so viewers that show no animation show the first frame, the others as
// frame data chunks. Rows are unfiltered and deflated by libdeflate, as the capture writer
// does: flat interface colours deflate best that way.

#include "RecordingEncoder.h"

#include <memory>

namespace gd::store {

class ApngEncoder final : public IRecordingEncoder {
public:
    ApngEncoder();
    ~ApngEncoder() override;
    ApngEncoder(const ApngEncoder&) = delete;
    ApngEncoder& operator=(const ApngEncoder&) = delete;

    bool Begin(QSize size, QByteArray& out) override;
    bool AddFrame(const QImage& frame, const QImage* shown, QRect changed, std::int64_t startMs, std::int64_t endMs,
        QByteArray& out) override;
    QByteArray End() override;
    QByteArray CountPatch(int frames, std::int64_t& offset) const override;

    // The delay of a frame as the control chunk holds it: numerator over denominator seconds,
    // in milliseconds while they fit, coarser for a longer stillness (up to 18 hours).
    static void DelayFraction(std::int64_t ms, std::uint16_t& numerator, std::uint16_t& denominator);

private:
    struct Deflater;
    std::unique_ptr<Deflater> m_pDeflater;
    QSize m_size;
    std::uint32_t m_nSequence = 0; // of control and frame data chunks together
    std::int64_t m_nCountOffset = 0; // of the animation control chunk in the file
};

} // namespace gd::store
