#pragma once
// A quick decoder for the PNG files the program writes itself, and others of the same plain
// kind: 8-bit RGB, not interlaced, no chunks but IHDR, IDAT and IEND. Such a file decodes to
// exactly the picture Qt's decoder gives (32-bit RGB, opaque), in about a third of the time,
// which counts where a capture cache of thousands is read. Any other file, and any file with a
// fault (a bad checksum, a stream that is short, long or damaged), is left to Qt's decoder,
// which then decides as it always did. Safe on any thread.

#include <QByteArrayView>
#include <QImage>

namespace gd::codec {

// Decodes into `picture` (its memory used again when it is a 32-bit RGB picture of the file's
// size): true when done; false, and `picture` as it was, when the file is not of the plain kind
// or not sound, and Qt's decoder is to decide. Sizes beyond the decoder limits of
// PictureDecoder.h are left to it too.
bool DecodePlainPng(QByteArrayView data, QImage& picture);

} // namespace gd::codec
