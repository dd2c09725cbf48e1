#pragma once
// Helpers of the store tests: the English save-format texts, device-shaped BMP images,
// test pictures and the independent file check (check_picture.py, pngcheck). Files made in a
// known order of creation: FileTimes.h.

#include <QByteArray>
#include <QImage>
#include <QString>

#include "FileTimes.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>

// Installs a string table for the test's lifetime: the save formats' texts of the English
// library and the document's own texts.
class ScopedEnglishStrings {
public:
    ScopedEnglishStrings();
    ~ScopedEnglishStrings();
    ScopedEnglishStrings(const ScopedEnglishStrings&) = delete;
    ScopedEnglishStrings& operator=(const ScopedEnglishStrings&) = delete;
    static const std::map<std::uint32_t, QString>& Texts();
};

// Red rises left to right, green top to bottom, blue constant: orientation shows.
QRgb TestColour(int x, int y, int width, int height);
QImage TestPicture(int width, int height);

// A BMP file image as the device sends it: 14-byte file header, 40-byte info header,
// 24 bits per pixel, rows bottom-up padded to 4 bytes, pixels from TestColour.
QByteArray DeviceBmp(int width, int height);

// "<format> <width> <height> <bits>" from check_picture.py, or "skip" without Python.
QString IndependentCheck(const QString& path);
// pngcheck is installed, and it accepts the file.
bool PngcheckAvailable();
bool PngcheckAccepts(const QString& path);

// A PNG chunk appended: length, type, data, checksum.
void AppendPngChunk(QByteArray& png, const char* type, const QByteArray& data);
// A PNG file of 8-bit RGB rows from their zlib stream, in one IDAT chunk.
QByteArray PngFile(int width, int height, const QByteArray& zlibStream);

// Writes bytes to a file (creating or replacing it).
bool WriteBytes(const QString& path, const QByteArray& bytes);
