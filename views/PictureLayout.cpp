/*
 * Turns the settings into a sizing choice and background colour, and turns a sizing choice plus
 * the picture and pane sizes into the rectangle the picture is drawn in. SizingFromSettings feeds
 * PictureRect, which hands fit to window to FitIntoBox; the thumbnails call FitIntoBox directly.
 */
#include "PictureLayout.h"

#include "RegistrySettings.h"

#include <algorithm>

namespace {
constexpr int kMinZoomFactor = 10;
constexpr int kMaxZoomFactor = 10000;
} // namespace

PictureSizing SizingFromSettings()
{
    if (theSettings.GetBool(SettingId::OriginalSize))
        return { SizingMode::Zoom, 1.0 };
    if (theSettings.GetBool(SettingId::ScaleToWindow))
        return { SizingMode::FitToWindow, 1.0 };
    if (theSettings.GetBool(SettingId::FitToWidth))
        return { SizingMode::FitToWidth, 1.0 };
    // E.g. a ZoomFactor of 250 gives zoom 2.5; a stored 5 is raised to 10, giving 0.1.
    const int factor = std::clamp(theSettings.GetInt(SettingId::ZoomFactor), kMinZoomFactor, kMaxZoomFactor);
    return { SizingMode::Zoom, factor / 100.0 };
}

namespace {

// Half the room left, the remainder dropped; none when the picture is as large or larger.
int CentredStart(int room, int drawn)
{
    return room > drawn ? (room - drawn) / 2 : 0;
}

} // namespace

QRect FitIntoBox(const QSize& picture, const QSize& box)
{
    if (picture.height() <= 0 || picture.width() <= 0 || box.height() <= 0 || box.width() <= 0)
        return {};
    // Single precision throughout, each result rounded to float before it is truncated: a
    // 240 × 320 picture in 800 × 600 is 450 wide, not 449.
    const float r = static_cast<float>(picture.height()) / static_cast<float>(picture.width());
    const float R = static_cast<float>(box.height()) / static_cast<float>(box.width());
    // The picture is taller for its width than the box, so the height fills the box. E.g. 240 wide
    // and 320 high in 800 × 600: r = 1.333 > R = 0.75, width 600 / 1.333 = 450, left edge (800 -
    // 450) / 2 = 175.
    if (r > R) {
        const float width = static_cast<float>(box.height()) / r;
        const int drawn = static_cast<int>(width);
        return { (box.width() - drawn) / 2, 0, drawn, box.height() };
    }
    const float height = static_cast<float>(box.width()) * r;
    const int drawn = static_cast<int>(height);
    return { 0, (box.height() - drawn) / 2, box.width(), drawn };
}

QRect PictureRect(const PictureSizing& sizing, const QSize& picture, const QSize& pane)
{
    if (picture.width() <= 0 || picture.height() <= 0)
        return {};
    switch (sizing.mode) {
    case SizingMode::FitToWindow:
        return FitIntoBox(picture, pane);
    case SizingMode::FitToWidth: {
        // A pane of zero width gives scale 0 and so an empty rectangle.
        const float scale = static_cast<float>(pane.width()) / static_cast<float>(picture.width());
        const float height = static_cast<float>(picture.height()) * scale;
        return { 0, 0, pane.width(), static_cast<int>(height) };
    }
    case SizingMode::Zoom:
        break;
    }
    const int width = static_cast<int>(picture.width() * sizing.zoom);
    const int height = static_cast<int>(picture.height() * sizing.zoom);
    // E.g. 300 × 200 at zoom 2 in a 500 × 500 pane: 600 wide starts at x 0 (the pane scrolls), 400
    // high starts at y 50.
    return { CentredStart(pane.width(), width), CentredStart(pane.height(), height), width, height };
}

QColor ColorFromColorRef(std::uint32_t value)
{
    // The top byte is ignored.
    return QColor(
        static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF), static_cast<int>((value >> 16) & 0xFF));
}

QColor BackgroundColor()
{
    // The stored int is taken bit for bit as the unsigned colour value.
    return ColorFromColorRef(static_cast<std::uint32_t>(theSettings.GetInt(SettingId::BackgroundColor)));
}
