#pragma once
// Where a new capture goes: "<folder>/GD_yyyymmdd_hhmmss<ext>", and, when that name is taken
// (a second capture within the same second, or a live frame under the name just loaded), the
// first free one of "..._2<ext>", "..._3<ext>", ... A name is taken by creating an empty file
// exclusively, so two captures never pick the same file; the writer then replaces it.

#include <QString>

namespace gd::device {

// Paths are limited to 519 characters (a buffer of 520 with its terminator).
inline constexpr qsizetype kMaxCapturePathChars = 519;

// Creates the reserved empty file and returns its path; empty when the path would be too
// long or no name could be reserved (errorText says why).
QString ReserveCaptureFile(const QString& strPath, QString& errorText);

} // namespace gd::device
