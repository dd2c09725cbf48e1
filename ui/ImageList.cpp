/*
 * Keeps equal-sized pictures cut from strips. Create fixes the size and depth, and each Add or
 * AddMasked slices a strip into pictures of that width. Each picture's alpha and colours are
 * normalised for the depth and stored premultiplied, so GetImage, GetPixmap and Draw only index
 * the vector.
 */
#include "ImageList.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <limits>

namespace {

// The sixteen standard colours of a 4-bit picture.
constexpr std::array<QRgb, 16> kStandardColors { { 0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080,
    0xFF800080, 0xFF008080, 0xFFC0C0C0, 0xFF808080, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00, 0xFF0000FF, 0xFFFF00FF,
    0xFF00FFFF, 0xFFFFFFFF } };

// Squared RGB distance with alpha ignored, and strict < lets the earlier table entry win a tie.
// For example, 0xFF7F7F7F is 3 away from 0xFF808080 and much farther from the others, so it
// becomes 0xFF808080.
QRgb NearestStandardColor(QRgb pixel)
{
    QRgb best = kStandardColors[0];
    int bestDistance = std::numeric_limits<int>::max();
    for (const QRgb color : kStandardColors) {
        const int dr = qRed(pixel) - qRed(color);
        const int dg = qGreen(pixel) - qGreen(color);
        const int db = qBlue(pixel) - qBlue(color);
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = color;
        }
    }
    return best;
}

} // namespace

bool CImageList::Create(int cx, int cy, int depth, int initial)
{
    DeleteImageList();
    // The old list is dropped first, so a refused Create leaves the list uncreated with depth 0.
    if (cx <= 0 || cy <= 0 || (depth != 4 && depth != 24 && depth != 32) || initial < 0)
        return false;
    m_depth = depth;
    m_size = QSize(cx, cy);
    m_images.reserve(static_cast<std::size_t>(initial));
    return true;
}

void CImageList::DeleteImageList()
{
    m_depth = 0;
    m_size = QSize();
    m_images.clear();
}

bool CImageList::Add(const QImage& strip)
{
    return AddPictures(strip, false, 0);
}

bool CImageList::AddMasked(const QImage& strip, QRgb mask)
{
    return AddPictures(strip, true, mask);
}

bool CImageList::AddPictures(const QImage& strip, bool masked, QRgb mask)
{
    // A strip narrower than one picture is refused. The count rounds down: a 50-wide strip with
    // 16-wide pictures gives 3, and the last 2 columns are dropped.
    if (!IsCreated() || strip.isNull() || strip.width() < m_size.width())
        return false;
    const int count = strip.width() / m_size.width();
    // Straight colours with alpha; pixels outside the strip's height stay transparent.
    QImage pixels = strip.convertToFormat(QImage::Format_ARGB32);
    for (int n = 0; n < count; ++n) {
        QImage picture(m_size, QImage::Format_ARGB32);
        picture.fill(Qt::transparent);
        // Rows beyond the strip's height keep the transparent fill, and rows beyond the picture
        // height are ignored.
        for (int y = 0; y < std::min(m_size.height(), pixels.height()); ++y) {
            const auto* in = reinterpret_cast<const QRgb*>(pixels.constScanLine(y)) + n * m_size.width();
            auto* out = reinterpret_cast<QRgb*>(picture.scanLine(y));
            for (int x = 0; x < m_size.width(); ++x) {
                QRgb pixel = in[x];
                // Masked: a pixel whose RGB equals the mask's, whatever its alpha, becomes 0
                // (transparent), and every other pixel is made opaque. Unmasked at depth 24 or 4,
                // every pixel is made opaque; at depth 32 its own alpha is kept.
                if (masked)
                    pixel = (pixel & 0x00FFFFFF) == (mask & 0x00FFFFFF) ? 0 : (pixel | 0xFF000000);
                else if (m_depth != 32)
                    pixel |= 0xFF000000;
                // Only visible pixels are mapped to the sixteen colours; transparent ones stay 0.
                if (m_depth == 4 && qAlpha(pixel) != 0)
                    pixel = NearestStandardColor(pixel);
                out[x] = pixel;
            }
        }
        // Converted once here, so drawing needs no further conversion.
        m_images.push_back(picture.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
    return true;
}

QImage CImageList::GetImage(int index) const
{
    // An index out of range gives a null image, which GetPixmap turns into a null pixmap.
    return index >= 0 && index < GetImageCount() ? m_images[static_cast<std::size_t>(index)] : QImage();
}

QPixmap CImageList::GetPixmap(int index) const
{
    const QImage image = GetImage(index);
    return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}

bool CImageList::Draw(QPainter& painter, int index, int x, int y) const
{
    if (index < 0 || index >= GetImageCount())
        return false;
    painter.drawImage(x, y, m_images[static_cast<std::size_t>(index)]);
    return true;
}
