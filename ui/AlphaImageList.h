#pragma once
// Three image lists made from one picture strip: the pictures as they are (normal), a darker
// set for the button under the mouse (hot) and a grey set for disabled buttons, so that a
// language library carries a single strip per toolbar.
//
// Depths: with colour the pictures keep their alpha channel (32), or, where pictures with
// alpha cannot be drawn, are read as 24-bit pixels and masked by 0xC0C0C0 (24); without colour
// there is only the normal list, in the sixteen standard colours with the same mask (4), and
// Draw embosses the disabled look itself. A strip with alpha read as 24-bit pixels stands on
// the mask colour, so its transparent pixels stay transparent.
//
// Per pixel, with B, G, R the read colour bytes, every result truncated toward zero and the
// alpha byte kept:
//   grey copy: all three bytes = 255 × ((0.587·G + 0.299·R + 0.114·B) / 255)^0.5
//   dark copy: each byte c     = 255 × (c / 255)^1.4
// Mask-coloured pixels of 24-bit pixels stay mask-coloured in both copies. Failures are
// reported by the results only; nothing is logged.

#include "ImageList.h"

#include <QImage>
#include <QRgb>

#include <cstdint>

class QPainter;

class CAlphaImageList {
public:
    // The states of Draw and GetImageList.
    enum State : int { Normal = 0, Hot = 1, Disabled = 2 };
    static constexpr QRgb kMaskColor = 0xFFC0C0C0;

    CAlphaImageList() = default;
    virtual ~CAlphaImageList();
    CAlphaImageList(const CAlphaImageList&) = delete;
    CAlphaImageList& operator=(const CAlphaImageList&) = delete;

    // Drops every picture and makes the lists for pictures of cx × cy with room for nInitial:
    // all three with colour, only the normal one without. May be repeated. On failure the
    // image size stays -1 and nothing can be added.
    bool Create(int cx, int cy, bool bColor, int nInitial);
    // The picture strip of the language library's toolbar nBitmapId; false before a
    // successful Create, when the library lacks the strip, or when a list refuses it.
    bool AddBitmap(std::uint32_t nBitmapId);
    // The same for a strip at hand.
    bool AddBitmap(const QImage& bitmap);
    // Draws picture nIndex in the look of nState at (x, y) and returns the list's result. At
    // depth 4 the hot state draws the normal picture and the disabled state the embossed one,
    // which returns false (it is drawn, not taken from a list). Unknown states draw nothing.
    bool Draw(QPainter& painter, int x, int y, int nState, int nIndex) const;
    // The list of a state; null for an unknown state.
    const CImageList* GetImageList(int nState) const;

    int GetColorDepth() const { return m_nDepth; }
    int GetImageWidth() const { return m_cx; }
    int GetImageHeight() const { return m_cy; }

    static std::uint8_t GreyValue(std::uint8_t r, std::uint8_t g, std::uint8_t b);
    static std::uint8_t DarkValue(std::uint8_t c);

protected:
    // Whether pictures with an alpha channel can be drawn; false makes colour lists masked
    // 24-bit ones. Qt's painting always composes alpha.
    virtual bool AlphaPicturesSupported() const { return true; }

private:
    bool DrawEmbossed(QPainter& painter, int x, int y, int nIndex) const;

    CImageList m_normal;
    CImageList m_hot;
    CImageList m_disabled;
    int m_nDepth = 0;
    int m_cx = -1;
    int m_cy = -1;
};
