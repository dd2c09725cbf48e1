#pragma once
// GIF encoding through giflib: one 8-bit indexed picture, its colour table as the global
// colour map, no transparency, no animation.

#include <QImage>

class QIODevice;

namespace gd::codec {

// picture must be Format_Indexed8 with at most 256 colours; false on any giflib or write error.
bool WriteGif(const QImage& picture, QIODevice& out);

} // namespace gd::codec
