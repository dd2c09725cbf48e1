#pragma once
// Where the screenshot view draws its picture, and the colours both panes paint with.
//
// The sizing mode comes from the settings, tested in this order: OriginalSize (zoom 1),
// ScaleToWindow (fit to window), FitToWidth, else zoom ZoomFactor / 100. The arithmetic is the
// panes' contract and the tests' table:
// - zoom z: the picture's width and height times z, truncated; centred where the pane is
//   larger (halving drops the remainder), else from the top left (the pane scrolls);
// - fit to window (FitIntoBox): r = h / w and R = H / W in single precision; r > R: the
//   pane's height and H / r truncated, centred across; otherwise the pane's width and W × r
//   truncated, centred down;
// - fit to width: the pane's width and h × (W / w) in single precision, truncated, at the top
//   left.
// A ZoomFactor below 10 (only the settings store can hold one: zooming out stops at 10) counts
// as 10, one above 10000 as 10000, so that no size overflows.

#include <QColor>
#include <QRect>
#include <QSize>

#include <cstdint>

enum class SizingMode { Zoom, FitToWindow, FitToWidth };

struct PictureSizing {
    SizingMode mode = SizingMode::Zoom;
    double zoom = 1.0; // the zoom mode's factor
};

// The sizing the settings choose now.
PictureSizing SizingFromSettings();

// The rectangle a picture of `picture` pixels takes in a pane of `pane` pixels. Empty for a
// picture without pixels.
QRect PictureRect(const PictureSizing& sizing, const QSize& picture, const QSize& pane);

// The fit rule of fit to window and of the thumbnails. Empty when either has no height.
QRect FitIntoBox(const QSize& picture, const QSize& box);

// A colour stored as 0x00BBGGRR (red in the low byte), as BackgroundColor is.
QColor ColorFromColorRef(std::uint32_t value);
// The panes' background: the setting BackgroundColor.
QColor BackgroundColor();
