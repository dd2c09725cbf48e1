#include "AlphaImageList.h"

#include "ResourceWidgets.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

#include <array>
#include <cmath>

namespace {

// The strip as 24-bit pixels, bytes blue, green, red, rows padded to 4 bytes. Pixels with
// alpha stand on the mask colour: transparent ones become it.
QImage ReadAs24Bits(const QImage& bitmap)
{
    const QImage argb = bitmap.convertToFormat(QImage::Format_ARGB32);
    QImage pixels(argb.size(), QImage::Format_BGR888);
    const int mask[3] = { qBlue(CAlphaImageList::kMaskColor), qGreen(CAlphaImageList::kMaskColor),
        qRed(CAlphaImageList::kMaskColor) };
    for (int y = 0; y < argb.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        std::uint8_t* out = pixels.scanLine(y);
        for (int x = 0; x < argb.width(); ++x) {
            const int a = qAlpha(in[x]);
            const int color[3] = { qBlue(in[x]), qGreen(in[x]), qRed(in[x]) };
            for (int i = 0; i < 3; ++i)
                out[3 * x + i] = static_cast<std::uint8_t>((color[i] * a + mask[i] * (255 - a) + 127) / 255);
        }
    }
    return pixels;
}

// The grey (true) or the dark copy of 32-bit pixels; alpha kept.
QImage Copy32(const QImage& pixels, bool grey)
{
    QImage copy = pixels.copy();
    for (int y = 0; y < copy.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(copy.scanLine(y));
        for (int x = 0; x < copy.width(); ++x) {
            const QRgb p = row[x];
            if (grey) {
                const int g = CAlphaImageList::GreyValue(qRed(p), qGreen(p), qBlue(p));
                row[x] = qRgba(g, g, g, qAlpha(p));
            } else {
                row[x] = qRgba(CAlphaImageList::DarkValue(qRed(p)), CAlphaImageList::DarkValue(qGreen(p)),
                    CAlphaImageList::DarkValue(qBlue(p)), qAlpha(p));
            }
        }
    }
    return copy;
}

// The same for 24-bit pixels (blue, green, red): row by row, the padding after a row's last
// pixel left as it is, mask-coloured pixels kept.
QImage Copy24(const QImage& pixels, bool grey)
{
    QImage copy = pixels.copy();
    for (int y = 0; y < copy.height(); ++y) {
        std::uint8_t* row = copy.scanLine(y);
        for (int x = 0; x < copy.width(); ++x) {
            std::uint8_t* p = row + 3 * x; // blue, green, red
            if (qRgb(p[2], p[1], p[0]) == CAlphaImageList::kMaskColor)
                continue;
            if (grey) {
                p[0] = p[1] = p[2] = CAlphaImageList::GreyValue(p[2], p[1], p[0]);
            } else {
                for (int i = 0; i < 3; ++i)
                    p[i] = CAlphaImageList::DarkValue(p[i]);
            }
        }
    }
    return copy;
}

// A one-colour copy of the picture's shape: opaque where the picture drawn on white is nearer
// to black than to white, transparent elsewhere.
QImage Silhouette(const QImage& picture, const QColor& color)
{
    QImage onWhite(picture.size(), QImage::Format_RGB32);
    onWhite.fill(Qt::white);
    {
        QPainter painter(&onWhite);
        painter.drawImage(0, 0, picture);
    }
    QImage shape(picture.size(), QImage::Format_ARGB32);
    for (int y = 0; y < shape.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(onWhite.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(shape.scanLine(y));
        for (int x = 0; x < shape.width(); ++x) {
            // Nearer to black: r² + g² + b² < (255 − r)² + (255 − g)² + (255 − b)².
            const bool black = 2 * (qRed(in[x]) + qGreen(in[x]) + qBlue(in[x])) < 3 * 255;
            out[x] = black ? color.rgb() : 0;
        }
    }
    return shape;
}

} // namespace

CAlphaImageList::~CAlphaImageList() = default;

std::uint8_t CAlphaImageList::GreyValue(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    // Weights in thousandths, so that white is exactly 1 before the root.
    const double luminance = (587.0 * g + 299.0 * r + 114.0 * b) / (1000.0 * 255.0);
    return static_cast<std::uint8_t>(255.0 * std::sqrt(luminance));
}

std::uint8_t CAlphaImageList::DarkValue(std::uint8_t c)
{
    static const std::array<std::uint8_t, 256> table = [] {
        std::array<std::uint8_t, 256> values {};
        for (int i = 0; i < 256; ++i)
            values[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(255.0 * std::pow(i / 255.0, 1.4));
        return values;
    }();
    return table[c];
}

bool CAlphaImageList::Create(int cx, int cy, bool bColor, int nInitial)
{
    m_cx = m_cy = -1;
    m_normal.DeleteImageList();
    m_hot.DeleteImageList();
    m_disabled.DeleteImageList();
    m_nDepth = bColor ? (AlphaPicturesSupported() ? 32 : 24) : 4;
    if (!m_normal.Create(cx, cy, m_nDepth, nInitial))
        return false;
    if (bColor && (!m_hot.Create(cx, cy, m_nDepth, nInitial) || !m_disabled.Create(cx, cy, m_nDepth, nInitial)))
        return false;
    m_cx = cx;
    m_cy = cy;
    return true;
}

bool CAlphaImageList::AddBitmap(std::uint32_t nBitmapId)
{
    if (m_cx <= 0)
        return false;
    const QImage bitmap = LoadToolbarBitmap(nBitmapId);
    return !bitmap.isNull() && AddBitmap(bitmap);
}

bool CAlphaImageList::AddBitmap(const QImage& bitmap)
{
    if (m_cx <= 0 || bitmap.isNull())
        return false;
    if (m_nDepth == 4)
        return m_normal.AddMasked(ReadAs24Bits(bitmap), kMaskColor);

    if (m_nDepth == 32 && bitmap.depth() == 32) {
        const QImage pixels = bitmap.convertToFormat(QImage::Format_ARGB32);
        const bool normal = m_normal.Add(pixels);
        const bool disabled = m_disabled.Add(Copy32(pixels, true));
        const bool hot = m_hot.Add(Copy32(pixels, false));
        return normal && disabled && hot;
    }
    const QImage pixels = ReadAs24Bits(bitmap);
    const bool normal = m_normal.AddMasked(pixels, kMaskColor);
    const bool disabled = m_disabled.AddMasked(Copy24(pixels, true), kMaskColor);
    const bool hot = m_hot.AddMasked(Copy24(pixels, false), kMaskColor);
    return normal && disabled && hot;
}

const CImageList* CAlphaImageList::GetImageList(int nState) const
{
    switch (nState) {
    case Normal:
        return &m_normal;
    case Hot:
        return &m_hot;
    case Disabled:
        return &m_disabled;
    default:
        return nullptr;
    }
}

bool CAlphaImageList::Draw(QPainter& painter, int x, int y, int nState, int nIndex) const
{
    if (m_cx <= 0)
        return false;
    if (m_nDepth != 4) {
        const CImageList* list = GetImageList(nState);
        return list && list->Draw(painter, nIndex, x, y);
    }
    switch (nState) {
    case Normal:
    case Hot:
        return m_normal.Draw(painter, nIndex, x, y);
    case Disabled:
        DrawEmbossed(painter, x, y, nIndex);
        return false;
    default:
        return false;
    }
}

bool CAlphaImageList::DrawEmbossed(QPainter& painter, int x, int y, int nIndex) const
{
    const QImage picture = m_normal.GetImage(nIndex);
    if (picture.isNull())
        return false;
    // The highlight one pixel right and down, then the shadow in place: the shape looks
    // pressed into the button. This desktop has no flat-menu setting that would drop the
    // highlight.
    const QPalette palette = QGuiApplication::palette();
    painter.drawImage(x + 1, y + 1, Silhouette(picture, palette.color(QPalette::Light)));
    painter.drawImage(x, y, Silhouette(picture, palette.color(QPalette::Dark)));
    return true;
}
