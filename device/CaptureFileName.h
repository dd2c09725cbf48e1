#pragma once
// Where a new capture goes: "<folder>/GD_yyyymmdd_hhmmss<ext>", and, when that name is taken
// (a second capture within the same second, or a live frame under the name just loaded), the
// first free one of "..._2<ext>", "..._3<ext>", ... The file is written whole under a
// temporary name in the folder and only then given its name, never over another file: no
// capture name ever holds an empty or partial picture, even after a crash or a full disk.

#include <QByteArrayView>
#include <QString>

namespace gd::device {

// Paths are limited to 519 characters (a buffer of 520 with its terminator).
inline constexpr qsizetype kMaxCapturePathChars = 519;

// Writes bytes as the capture strPath names (or the first free name after it), synced to the
// disk when durable; returns the path it got. Empty when the path would be too long, no name
// is free, or writing failed (errorText says why); nothing is left behind then.
QString StoreCaptureFile(const QString& strPath, QByteArrayView bytes, bool durable, QString& errorText);

} // namespace gd::device
