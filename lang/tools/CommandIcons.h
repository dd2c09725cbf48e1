#pragma once
// The pictures of the commands, drawn from vector shapes so that every size stays crisp.

#include <QImage>

#include <cstdint>

// Draws the picture of a command into a transparent square of `size` pixels. Commands without
// a picture of their own get a neutral one, so a strip never has a hole.
QImage DrawCommandIcon(std::uint32_t commandId, int size);

// The hand cursor (32 x 32) and where its finger tip points.
QImage DrawHandCursor(int& hotX, int& hotY);
