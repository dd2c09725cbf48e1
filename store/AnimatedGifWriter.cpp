/*
 * Writes an animated GIF through giflib into byte arrays the caller hands to each call. Begin
 * opens giflib with Output as its write callback and writes the GIF89a screen, with the fixed
 * palette as global colour table, and the looping block. AddFrame dithers the frame's rectangle
 * into palette entries, updates m_shown, may pick a transparent entry for kept pixels, and writes
 * one or more frames through PutFrame. End returns the trailer. m_pOut is set only inside Begin
 * and AddFrame, so anything giflib writes at other times is dropped. The destructor closes the
 * giflib handle.
 */
#include "AnimatedGifWriter.h"

#include "FixedPalette.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>

namespace gd::store {
namespace {

// The largest delay a graphic control block holds, in hundredths of a second; longer stillness is
// split across extra frames.
constexpr int kMaxDelayCs = 0xFFFF;
// Leaving the frame in place lets the next frame draw over it, which matches m_shown keeping every
// pixel between frames.
constexpr unsigned char kLeaveInPlace = 1; // disposal method

// Hundredths of a second since the recording began, rounded: delays are differences of these,
// so their sum stays within half a hundredth of the recording's length.
std::int64_t Hundredths(std::int64_t ms)
{
    // Rounds to the nearest hundredth: 14 ms gives 1 and 15 ms gives 2. Frames at 0, 14 and 29 ms
    // give 0, 1 and 3, so the delays are 1 and 2 and add up to 3.
    return (ms + 5) / 10;
}

} // namespace

GifAnimationEncoder::~GifAnimationEncoder()
{
    if (m_pGif) {
        m_pOut = nullptr; // End() gave the trailer already; giflib's own goes nowhere
        int error = 0;
        // Frees the handle; the error code is not looked at.
        EGifCloseFile(m_pGif, &error);
    }
}

// The write callback giflib calls; UserData is the `this` given to EGifOpen in Begin. It reports
// the full length even when it drops the bytes, so giflib never sees a short write.
int GifAnimationEncoder::Output(GifFileType* gif, const unsigned char* bytes, int length)
{
    auto* self = static_cast<GifAnimationEncoder*>(gif->UserData);
    if (self->m_pOut)
        self->m_pOut->append(reinterpret_cast<const char*>(bytes), length);
    return length;
}

bool GifAnimationEncoder::Begin(QSize size, QByteArray& out)
{
    // Refuses a second Begin, an empty size, and sides above 65535, because GIF screen sides are
    // 16-bit.
    if (m_pGif || size.isEmpty() || size.width() > 0xFFFF || size.height() > 0xFFFF)
        return false;
    int error = 0;
    m_pGif = EGifOpen(this, Output, &error);
    if (!m_pGif)
        return false;
    m_size = size;
    // Starts with entry 0 everywhere; the first frame (shown null) covers the whole screen and
    // overwrites all of it before any comparison.
    m_shown.assign(static_cast<std::size_t>(size.width()) * static_cast<std::size_t>(size.height()), 0);
    // Lets the header bytes reach out; reset to null at the end of Begin.
    m_pOut = &out;
    std::array<GifColorType, gd::codec::kPaletteSize> colours {};
    const QList<QRgb>& palette = gd::codec::FixedPalette();
    for (std::size_t i = 0; i < colours.size(); ++i)
        colours[i] = GifColorType { static_cast<GifByteType>(qRed(palette[static_cast<qsizetype>(i)])),
            static_cast<GifByteType>(qGreen(palette[static_cast<qsizetype>(i)])),
            static_cast<GifByteType>(qBlue(palette[static_cast<qsizetype>(i)])) };
    ColorMapObject* map = GifMakeMapObject(gd::codec::kPaletteSize, colours.data());
    // true asks for GIF89, which the graphic control and application extensions need.
    EGifSetGifVersion(m_pGif, true);
    // Colour resolution 8 and background entry 0; a failed map allocation leaves ok false.
    bool ok = map && EGifPutScreenDesc(m_pGif, size.width(), size.height(), 8, 0, map) == GIF_OK;
    GifFreeMapObject(map);
    // Played again and again: the application block NETSCAPE2.0 with a loop count of 0.
    static const GifByteType kApplication[] = { 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0' };
    static const GifByteType kLoop[] = { 1, 0, 0 };
    // The && chain stops at the first failing write and leaves ok false.
    ok = ok && EGifPutExtensionLeader(m_pGif, APPLICATION_EXT_FUNC_CODE) == GIF_OK
        && EGifPutExtensionBlock(m_pGif, sizeof kApplication, kApplication) == GIF_OK
        && EGifPutExtensionBlock(m_pGif, sizeof kLoop, kLoop) == GIF_OK && EGifPutExtensionTrailer(m_pGif) == GIF_OK;
    m_pOut = nullptr;
    return ok;
}

bool GifAnimationEncoder::PutFrame(QRect rect, const std::vector<unsigned char>& indices, int transparent, int delayCs)
{
    // Writes one frame: the control block, then an image descriptor with no local colour map and
    // no interlace, then the rows. indices must hold width × height entries row by row, and the
    // caller sets m_pOut.
    GraphicsControlBlock control {};
    control.DisposalMode = kLeaveInPlace;
    control.UserInputFlag = false;
    control.DelayTime = delayCs;
    control.TransparentColor = transparent;
    GifByteType block[4];
    EGifGCBToExtension(&control, block);
    if (EGifPutExtension(m_pGif, GRAPHICS_EXT_FUNC_CODE, sizeof block, block) != GIF_OK
        || EGifPutImageDesc(m_pGif, rect.x(), rect.y(), rect.width(), rect.height(), false, nullptr) != GIF_OK)
        return false;
    auto* row = const_cast<GifPixelType*>(indices.data()); // giflib takes the line as non-const and only reads it
    // Each line is the next rect.width() entries of indices.
    for (int y = 0; y < rect.height(); ++y, row += rect.width())
        if (EGifPutLine(m_pGif, row, rect.width()) != GIF_OK)
            return false;
    return true;
}

bool GifAnimationEncoder::AddFrame(const QImage& frame, const QImage* shown, QRect changed, std::int64_t startMs,
    std::int64_t endMs, QByteArray& out)
{
    const QRect rect = shown ? changed : QRect(QPoint(0, 0), m_size);
    // frame is read as 32-bit QRgb rows, so it must cover m_size in a 32-bit format.
    if (!m_pGif || rect.isEmpty() || !QRect(QPoint(0, 0), m_size).contains(rect))
        return false;

    // The rectangle's entries; the screen's entries take them, and those that stay are counted.
    const auto width = static_cast<std::size_t>(rect.width());
    std::vector<unsigned char> indices(width * static_cast<std::size_t>(rect.height()));
    // Sized only for later frames; a first frame has no earlier pixels to keep.
    std::vector<bool> kept(shown ? indices.size() : 0);
    std::array<bool, gd::codec::kPaletteSize> used {};
    std::size_t keptCount = 0;
    for (int y = 0; y < rect.height(); ++y) {
        unsigned char* row = indices.data() + static_cast<std::size_t>(y) * width;
        const int screenY = rect.y() + y;
        gd::codec::OrderedDitherRow(
            reinterpret_cast<const QRgb*>(frame.constScanLine(screenY)) + rect.x(), row, rect.x(), screenY, rect.width());
        unsigned char* screen = m_shown.data() + static_cast<std::size_t>(screenY) * static_cast<std::size_t>(m_size.width())
            + static_cast<std::size_t>(rect.x());
        for (std::size_t x = 0; x < width; ++x) {
            // A pixel is kept when its entry equals the one already on screen; otherwise its entry
            // is marked used, so that entry cannot serve as the transparent one.
            if (shown && screen[x] == row[x]) {
                kept[static_cast<std::size_t>(y) * width + x] = true;
                ++keptCount;
            } else {
                used[row[x]] = true;
            }
            // m_shown is updated either way, so it matches the display after this frame.
            screen[x] = row[x];
        }
    }
    int transparent = NO_TRANSPARENT_COLOR;
    // Example: a 10×10 rectangle with 30 kept pixels gives 120 ≥ 100, so transparency is tried;
    // with 20 kept, 80 < 100, and no entry is transparent. The lowest unused entry is chosen; if
    // every entry is used, none is.
    if (shown && keptCount * 4 >= indices.size()) {
        const auto unused = std::find(used.begin(), used.end(), false);
        if (unused != used.end()) {
            transparent = static_cast<int>(unused - used.begin());
            for (std::size_t i = 0; i < indices.size(); ++i)
                if (kept[i])
                    indices[i] = static_cast<unsigned char>(transparent);
        }
    }

    // A negative span is clamped to a delay of 0.
    std::int64_t delay = std::max<std::int64_t>(Hundredths(endMs) - Hundredths(startMs), 0);
    m_pOut = &out;
    // Example: a delay of 70000 gives 65535 here; the loop then has 4465 left and writes one 1×1
    // frame, and 4465 − 65535 ends the loop.
    bool ok = PutFrame(rect, indices, transparent, static_cast<int>(std::min<std::int64_t>(delay, kMaxDelayCs)));
    // A longer stillness goes on in frames of one unchanged pixel.
    for (delay -= kMaxDelayCs; ok && delay > 0; delay -= kMaxDelayCs)
        ok = PutFrame(QRect(0, 0, 1, 1), { m_shown[0] }, NO_TRANSPARENT_COLOR,
            static_cast<int>(std::min<std::int64_t>(delay, kMaxDelayCs)));
    m_pOut = nullptr;
    return ok;
}

QByteArray GifAnimationEncoder::End()
{
    // ';' is the GIF trailer byte; it is returned instead of going through giflib, whose own
    // trailer is dropped on close.
    return QByteArray(1, ';');
}

QByteArray GifAnimationEncoder::CountPatch(int /*frames*/, std::int64_t& offset) const
{
    // A GIF holds no frame count to fix later, so there is nothing to patch.
    offset = 0;
    return {};
}

} // namespace gd::store
