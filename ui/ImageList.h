#pragma once
// A list of pictures of one size, drawn by index: what a toolbar or a menu shows beside its
// commands. Pictures come from strips (pictures side by side from the left, one per image
// width; a rest narrower than a picture is dropped), either with their own alpha channel or
// with a mask colour that marks the transparent pixels. The depth is what the pictures keep:
// 32 (alpha), 24 (opaque colours, masked) or 4 (the sixteen standard colours, masked).

#include <QImage>
#include <QPixmap>
#include <QRgb>
#include <QSize>

#include <vector>

class QPainter;

class CImageList {
public:
    // An empty list for pictures of cx × cy at `depth` (4, 24 or 32), room for `initial`;
    // false for a size or depth that cannot be. Pictures held before are dropped.
    bool Create(int cx, int cy, int depth, int initial);
    void DeleteImageList();
    bool IsCreated() const { return m_depth != 0; }

    int GetDepth() const { return m_depth; }
    QSize GetImageSize() const { return m_size; }
    int GetImageCount() const { return static_cast<int>(m_images.size()); }

    // The strip's pictures with their alpha channel (opaque when the strip has none).
    bool Add(const QImage& strip);
    // The strip's pictures, transparent where a pixel has the mask colour, opaque elsewhere.
    bool AddMasked(const QImage& strip, QRgb mask);

    // Picture `index` as kept (ARGB32 premultiplied); a null image for an index not held.
    QImage GetImage(int index) const;
    QPixmap GetPixmap(int index) const;
    // Draws picture `index` with its top-left corner at (x, y); false for an index not held.
    bool Draw(QPainter& painter, int index, int x, int y) const;

private:
    bool AddPictures(const QImage& strip, bool masked, QRgb mask);

    int m_depth = 0;
    QSize m_size;
    std::vector<QImage> m_images;
};
