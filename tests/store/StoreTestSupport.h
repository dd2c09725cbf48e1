#pragma once
// Helpers of the store tests: the English save-format texts, device-shaped BMP images,
// test pictures, the independent file check (check_picture.py, pngcheck), and files made in
// a known order of creation.

#include <QByteArray>
#include <QImage>
#include <QString>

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

// Writes bytes to a file (creating or replacing it).
bool WriteBytes(const QString& path, const QByteArray& bytes);

// A file's creation time as the store takes it: the birth time where the file system keeps
// one, else the modification time (since the epoch; empty when the file is missing).
std::optional<std::chrono::nanoseconds> FileCreationTime(const QString& path);

// Makes the file at `path` with `write` until it was created later than `earlier`, removing it
// before each try. File times follow the file system's clock, which is as coarse as its tick
// (4 to 10 ms), so two files made in a row may share one; birth times cannot be set. False
// when `write` fails or the bound of WaitUntil passed.
bool WriteCreatedAfter(
    std::optional<std::chrono::nanoseconds> earlier, const QString& path, const std::function<bool()>& write);
