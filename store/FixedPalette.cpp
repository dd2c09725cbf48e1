#include "FixedPalette.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace gd::codec {

namespace {

constexpr int kCubeStep = 51;

struct Tables {
    QList<QRgb> palette;
    // For a sum r + g + b, the grey entry nearest to that colour, and its level.
    std::array<int, 766> greyIndexForSum {};
    std::array<int, 766> greyLevelForSum {};
};

Tables MakeTables()
{
    Tables t;
    t.palette.reserve(kPaletteSize);
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                t.palette.push_back(qRgb(r * kCubeStep, g * kCubeStep, b * kCubeStep));

    // The grey ramp: cube greys plus eight extra levels between each pair.
    struct Grey {
        int level;
        int index;
    };
    std::vector<Grey> ramp;
    for (int k = 0; k < 6; ++k) {
        ramp.push_back({ k * kCubeStep, k * 43 }); // 36k + 6k + k
        if (k == 5)
            break;
        for (int j = 1; j <= 8; ++j) {
            const int level = k * kCubeStep + (kCubeStep * j + 4) / 9;
            ramp.push_back({ level, static_cast<int>(t.palette.size()) });
            t.palette.push_back(qRgb(level, level, level));
        }
    }
    // Nearest grey to a colour is the grey nearest to its mean: minimise |sum - 3 level|.
    for (int sum = 0; sum <= 765; ++sum) {
        const auto best = std::min_element(ramp.begin(), ramp.end(),
            [sum](const Grey& a, const Grey& b) { return std::abs(sum - 3 * a.level) < std::abs(sum - 3 * b.level); });
        t.greyIndexForSum[static_cast<std::size_t>(sum)] = best->index;
        t.greyLevelForSum[static_cast<std::size_t>(sum)] = best->level;
    }
    return t;
}

const Tables& TheTables()
{
    static const Tables tables = MakeTables();
    return tables;
}

int Square(int v)
{
    return v * v;
}

// Nearest entry and its colour.
int Nearest(const Tables& t, int r, int g, int b, int& outR, int& outG, int& outB)
{
    const int cr = (r + kCubeStep / 2) / kCubeStep;
    const int cg = (g + kCubeStep / 2) / kCubeStep;
    const int cb = (b + kCubeStep / 2) / kCubeStep;
    const int cubeDistance = Square(r - cr * kCubeStep) + Square(g - cg * kCubeStep) + Square(b - cb * kCubeStep);
    const auto sum = static_cast<std::size_t>(r + g + b);
    const int grey = t.greyLevelForSum[sum];
    const int greyDistance = Square(r - grey) + Square(g - grey) + Square(b - grey);
    if (greyDistance < cubeDistance) {
        outR = outG = outB = grey;
        return t.greyIndexForSum[sum];
    }
    outR = cr * kCubeStep;
    outG = cg * kCubeStep;
    outB = cb * kCubeStep;
    return cr * 36 + cg * 6 + cb;
}

QImage NewIndexedLike(const QImage& source)
{
    QImage out(source.size(), QImage::Format_Indexed8);
    if (!out.isNull())
        out.setColorTable(TheTables().palette);
    return out;
}

} // namespace

const QList<QRgb>& FixedPalette()
{
    return TheTables().palette;
}

int NearestPaletteIndex(int red, int green, int blue)
{
    int r = 0, g = 0, b = 0;
    return Nearest(TheTables(), std::clamp(red, 0, 255), std::clamp(green, 0, 255), std::clamp(blue, 0, 255), r, g, b);
}

QImage MapToFixedPalette(const QImage& source)
{
    const QImage rgb = source.convertToFormat(QImage::Format_RGB32);
    QImage out = NewIndexedLike(rgb);
    if (out.isNull())
        return out;
    const Tables& t = TheTables();
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        uchar* dst = out.scanLine(y);
        for (int x = 0; x < rgb.width(); ++x) {
            int r = 0, g = 0, b = 0;
            dst[x] = static_cast<uchar>(Nearest(t, qRed(in[x]), qGreen(in[x]), qBlue(in[x]), r, g, b));
        }
    }
    return out;
}

namespace {

// The 8x8 Bayer matrix: thresholds 0 to 63, spread so that every level is as even as it can be.
constexpr std::array<std::array<int, 8>, 8> kBayer8 { {
    { 0, 32, 8, 40, 2, 34, 10, 42 },
    { 48, 16, 56, 24, 50, 18, 58, 26 },
    { 12, 44, 4, 36, 14, 46, 6, 38 },
    { 60, 28, 52, 20, 62, 30, 54, 22 },
    { 3, 35, 11, 43, 1, 33, 9, 41 },
    { 51, 19, 59, 27, 49, 17, 57, 25 },
    { 15, 47, 7, 39, 13, 45, 5, 37 },
    { 63, 31, 55, 23, 61, 29, 53, 21 },
} };

bool IsGreyEntry(int index)
{
    return index >= 216 || index % 43 == 0; // the added greys, or a cube grey (36k + 6k + k)
}

int CubeLevel(int channel, int offset)
{
    return (std::clamp(channel + offset, 0, 255) + kCubeStep / 2) / kCubeStep;
}

} // namespace

void OrderedDitherRow(const QRgb* in, uchar* out, int left, int y, int count)
{
    const Tables& t = TheTables();
    const auto& row = kBayer8[static_cast<std::size_t>(y & 7)];
    for (int i = 0; i < count; ++i) {
        const int r = qRed(in[i]);
        const int g = qGreen(in[i]);
        const int b = qBlue(in[i]);
        const int threshold = 2 * row[static_cast<std::size_t>((left + i) & 7)] + 1 - 64; // -63 .. 63, odd
        int nr = 0, ng = 0, nb = 0;
        const int nearest = Nearest(t, r, g, b, nr, ng, nb);
        if (IsGreyEntry(nearest)) {
            // Along the ramp: at most +-7 on the sum of the channels, under half of the ramp's
            // smallest step (5 levels, 15 on the sum), so a ramp grey stays itself.
            const int sum = std::clamp(r + g + b + threshold * 15 / 128, 0, 765);
            out[i] = static_cast<uchar>(t.greyIndexForSum[static_cast<std::size_t>(sum)]);
        } else {
            // In the cube: at most +-25 on each channel, under half a cube step.
            const int offset = threshold * kCubeStep / 128;
            out[i] = static_cast<uchar>(CubeLevel(r, offset) * 36 + CubeLevel(g, offset) * 6 + CubeLevel(b, offset));
        }
    }
}

QImage OrderedDitherToFixedPalette(const QImage& source)
{
    const QImage rgb = source.convertToFormat(QImage::Format_RGB32);
    QImage out = NewIndexedLike(rgb);
    if (out.isNull())
        return out;
    for (int y = 0; y < rgb.height(); ++y)
        OrderedDitherRow(reinterpret_cast<const QRgb*>(rgb.constScanLine(y)), out.scanLine(y), 0, y, rgb.width());
    return out;
}

QImage DitherToFixedPalette(const QImage& source)
{
    const QImage rgb = source.convertToFormat(QImage::Format_RGB32);
    QImage out = NewIndexedLike(rgb);
    if (out.isNull())
        return out;
    const Tables& t = TheTables();
    const int width = rgb.width();
    // Errors in sixteenths, per channel, with one spare pixel on either side.
    const auto rowLength = static_cast<std::size_t>(width + 2) * 3;
    std::vector<int> current(rowLength, 0);
    std::vector<int> next(rowLength, 0);

    for (int y = 0; y < rgb.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        uchar* dst = out.scanLine(y);
        std::fill(next.begin(), next.end(), 0);
        for (int x = 0; x < width; ++x) {
            const auto at = static_cast<std::size_t>(x + 1) * 3;
            const int want[3] = {
                std::clamp(qRed(in[x]) + current[at] / 16, 0, 255),
                std::clamp(qGreen(in[x]) + current[at + 1] / 16, 0, 255),
                std::clamp(qBlue(in[x]) + current[at + 2] / 16, 0, 255),
            };
            int got[3] = { 0, 0, 0 };
            dst[x] = static_cast<uchar>(Nearest(t, want[0], want[1], want[2], got[0], got[1], got[2]));
            for (std::size_t c = 0; c < 3; ++c) {
                const int error = want[c] - got[c];
                current[at + 3 + c] += error * 7;
                next[at - 3 + c] += error * 3;
                next[at + c] += error * 5;
                next[at + 3 + c] += error;
            }
        }
        std::swap(current, next);
    }
    return out;
}

} // namespace gd::codec
