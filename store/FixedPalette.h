#pragma once
// The fixed standard palette for 8-bit pictures and the reduction onto it.
//
// Palette: the 6x6x6 web-safe colour cube (levels 0, 51, ..., 255; index 36r + 6g + b) in
// entries 0-215, and 40 further greys in 216-255, eight between each pair of neighbouring cube
// greys, so that grey interface parts (most of a handheld's screen) get a 46-step ramp.
//
// Reduction: Floyd-Steinberg error diffusion (7/16 right, 3/16 below left, 5/16 below,
// 1/16 below right), left to right on every row. Qt's own conversion ignores the dither flag
// when it is given a fixed colour table, hence this routine.

#include <QImage>
#include <QList>
#include <QRgb>

namespace gd::codec {

inline constexpr int kPaletteSize = 256;

const QList<QRgb>& FixedPalette();

// Index of the palette entry nearest (squared RGB distance) to the colour.
int NearestPaletteIndex(int red, int green, int blue);

// An 8-bit indexed picture (Format_Indexed8, colour table FixedPalette) of the same size.
QImage DitherToFixedPalette(const QImage& source);

// The same reduction without error diffusion: every pixel takes its nearest entry.
QImage MapToFixedPalette(const QImage& source);

// Ordered reduction (an 8x8 threshold matrix): a pixel's entry depends only on its colour and
// its position in the picture, so what stays the same from one picture of an animation to the
// next keeps its entries and does not shimmer. Pixels whose nearest entry is a grey dither
// along the grey ramp, others in the cube; a palette colour stays itself. Converts `count`
// pixels of row y, starting at column left: in[i] (32-bit RGB) is the pixel at left + i.
void OrderedDitherRow(const QRgb* in, uchar* out, int left, int y, int count);

// A whole picture through OrderedDitherRow (Format_Indexed8, colour table FixedPalette).
QImage OrderedDitherToFixedPalette(const QImage& source);

} // namespace gd::codec
