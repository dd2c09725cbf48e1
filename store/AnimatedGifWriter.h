#pragma once
// Animated GIF frames through giflib: GIF89a over the program's fixed palette (FixedPalette.h)
// as the global colour table, played without end (the NETSCAPE2.0 block), then per frame a
// graphic control block (its delay in hundredths of a second, "leave in place") and the
// changed rectangle. Pixels take their entries by ordered dithering, which depends only on a
// pixel's colour and place, so unchanged parts of the screen keep their entries and do not
// shimmer. Where at least a quarter of the rectangle keeps its entries and the rectangle
// leaves an entry unused, that entry is made transparent and marks the kept pixels, which
// then compress as runs. Delays are rounded on the recording's clock, not frame by frame, so
// they add up to its length; a stillness longer than a delay can hold (655 s) goes on in a
// frame of one pixel.

#include "RecordingEncoder.h"

#include <vector>

struct GifFileType;

namespace gd::store {

class GifAnimationEncoder final : public IRecordingEncoder {
public:
    GifAnimationEncoder() = default;
    ~GifAnimationEncoder() override;
    GifAnimationEncoder(const GifAnimationEncoder&) = delete;
    GifAnimationEncoder& operator=(const GifAnimationEncoder&) = delete;

    bool Begin(QSize size, QByteArray& out) override;
    bool AddFrame(const QImage& frame, const QImage* shown, QRect changed, std::int64_t startMs, std::int64_t endMs,
        QByteArray& out) override;
    QByteArray End() override;
    QByteArray CountPatch(int frames, std::int64_t& offset) const override;

private:
    static int Output(GifFileType* gif, const unsigned char* bytes, int length);
    bool PutFrame(QRect rect, const std::vector<unsigned char>& indices, int transparent, int delayCs);

    GifFileType* m_pGif = nullptr;
    QByteArray* m_pOut = nullptr; // where giflib's bytes go during a call; null: dropped
    QSize m_size;
    std::vector<unsigned char> m_shown; // the palette entries on the screen, row by row
};

} // namespace gd::store
