// Screen metrics and the few drawing calls a screen grab needs, on the emulator's framebuffer.

#include "DeviceEnvironment.h"
#include "DeviceFramebuffer.h"
#include "DeviceOS.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// The bitmap behind HBITMAP and HGDIOBJ. Its bits hold height rows of stride bytes each, with the
// bottom row first when bottomUp is set.
struct GdGdiObject {
    bool stock = false; // the placeholder a fresh memory context holds
    int width = 0;
    int height = 0; // rows; positive
    bool bottomUp = true;
    int bitCount = 24;
    std::size_t stride = 0;
    std::vector<std::uint8_t> bits;
};

// Contexts from GetDC have screen set and read the shared framebuffer. Contexts from
// CreateCompatibleDC hold the bitmap last given to SelectObject.
struct GdDeviceContext {
    bool screen = false;
    GdGdiObject* selected = nullptr;
};

namespace {

GdGdiObject MakeStock()
{
    GdGdiObject stock;
    stock.stock = true;
    return stock;
}
// Every memory context starts with this one object; DeleteObject refuses it, and BitBlt treats it
// as no bitmap at all.
GdGdiObject g_stockBitmap = MakeStock();

#if defined(__x86_64__)
// Four pixels at a time where the processor shuffles bytes: 16 bytes in, 12 out; each store of
// 16 bytes stays inside the row, its last 4 bytes written again by the next. The pixels it
// converted, from the first on.
__attribute__((target("ssse3"))) int ToBgrRowSsse3(const std::uint32_t* in, std::uint8_t* out, int count)
{
    // Takes bytes 0 to 2 of each of the four pixels and drops the fourth; the -1 entries zero the
    // last 4 output bytes, which the next store or the scalar tail overwrites.
    const __m128i order = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    int col = 0;
    // Each store writes 16 bytes, which reach into pixel col + 5, hence col + 6 <= count. With
    // count 10 the loop runs at col 0 and 4, then stops at 8 (14 > 10), and the scalar loop does 8
    // and 9.
    for (; col + 6 <= count; col += 4) {
        const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + col));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * col), _mm_shuffle_epi8(px, order));
    }
    return col;
}
#endif

// Opens the file named by the environment on the first call that finds it; while it is still
// invalid, each call tries again. The mutex stops two threads from opening it at once.
const gd::device::DeviceFramebuffer& Framebuffer()
{
    static std::mutex mutex;
    static gd::device::DeviceFramebuffer framebuffer;
    std::lock_guard lock(mutex);
    if (!framebuffer.Valid()) {
        if (const char* path = std::getenv(gd::device::kEnvScreen))
            framebuffer = gd::device::DeviceFramebuffer::Open(path);
    }
    return framebuffer;
}

} // namespace

// Every other index gives 0, and both sizes are 0 while no frame is available.
int GetSystemMetrics(int index)
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    Framebuffer().Size(width, height);
    if (index == SM_CXSCREEN)
        return static_cast<int>(width);
    if (index == SM_CYSCREEN)
        return static_cast<int>(height);
    return 0;
}

// A new context on every call; ReleaseDC frees it.
HDC GetDC(HWND)
{
    auto* dc = new GdDeviceContext;
    dc->screen = true;
    return dc;
}

// ReleaseDC frees only screen contexts and DeleteDC only memory contexts, so a context passed to
// the wrong one is left alone.
int ReleaseDC(HWND, HDC dc)
{
    if (!dc || !dc->screen)
        return 0;
    delete dc;
    return 1;
}

HDC CreateCompatibleDC(HDC)
{
    auto* dc = new GdDeviceContext;
    dc->selected = &g_stockBitmap;
    return dc;
}

BOOL DeleteDC(HDC dc)
{
    if (!dc || dc->screen)
        return FALSE;
    delete dc;
    return TRUE;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE, DWORD)
{
    if (bits)
        *bits = nullptr;
    // Accepts only uncompressed 24- or 32-bit bitmaps up to 16384 pixels each way; a negative
    // height means rows run top-down.
    if (!info || usage != DIB_RGB_COLORS || info->bmiHeader.biCompression != BI_RGB
        || (info->bmiHeader.biBitCount != 24 && info->bmiHeader.biBitCount != 32) || info->bmiHeader.biWidth <= 0
        || info->bmiHeader.biHeight == 0 || info->bmiHeader.biWidth > 16384 || info->bmiHeader.biHeight > 16384
        || info->bmiHeader.biHeight < -16384) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* bitmap = new GdGdiObject;
    bitmap->width = info->bmiHeader.biWidth;
    bitmap->bottomUp = info->bmiHeader.biHeight > 0;
    bitmap->height = bitmap->bottomUp ? info->bmiHeader.biHeight : -info->bmiHeader.biHeight;
    bitmap->bitCount = info->bmiHeader.biBitCount;
    // Rows are padded to 4 bytes: 3 pixels of 24 bits need 72 bits, and (72 + 31) / 32 * 4 = 12
    // bytes.
    bitmap->stride = ((static_cast<std::size_t>(bitmap->width) * bitmap->bitCount + 31) / 32) * 4;
    // Zero-filled. *bits points into this vector and stays valid until DeleteObject frees the
    // bitmap.
    bitmap->bits.assign(bitmap->stride * static_cast<std::size_t>(bitmap->height), 0);
    if (bits)
        *bits = bitmap->bits.data();
    return bitmap;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object)
{
    // A screen context cannot hold a bitmap. The previous bitmap (the stock one on the first call)
    // is returned so the caller can select it back before deleting its own.
    if (!dc || !object || dc->screen)
        return nullptr;
    GdGdiObject* previous = dc->selected;
    dc->selected = object;
    return previous;
}

BOOL DeleteObject(HGDIOBJ object)
{
    if (!object || object->stock)
        return FALSE;
    delete object;
    return TRUE;
}

namespace {

// One row of 32-bit pixels (0x00RRGGBB) as `count` pixels of 24 bits (blue, green, red).
void ToBgrRow(const std::uint32_t* in, std::uint8_t* out, int count)
{
    int col = 0;
#if defined(__x86_64__)
    // Asked once per process; the scalar loop below finishes whatever the shuffle left, or the
    // whole row without it.
    static const bool shuffles = __builtin_cpu_supports("ssse3");
    if (shuffles)
        col = ToBgrRowSsse3(in, out, count);
#endif
    for (; col < count; ++col) {
        const std::uint32_t px = in[col];
        out[3 * col] = static_cast<std::uint8_t>(px);
        out[3 * col + 1] = static_cast<std::uint8_t>(px >> 8);
        out[3 * col + 2] = static_cast<std::uint8_t>(px >> 16);
    }
}

// Copies 32-bit pixels (0x00RRGGBB, rows top-down, sw x sh) from (sourceX, sourceY) into the
// bitmap at (x, y), width x height of them, as far as both reach.
void CopyPixels(const std::uint32_t* pixels, std::uint32_t sw, std::uint32_t sh, int sourceX, int sourceY,
    GdGdiObject& d, int x, int y, int width, int height)
{
    const int bytesPerPixel = d.bitCount / 8;
    // The columns inside both, the same for every row.
    const int firstCol = std::max({ 0, -sourceX, -x });
    const int endCol = std::min({ width, static_cast<int>(sw) - sourceX, d.width - x });
    for (int row = 0; row < height && firstCol < endCol; ++row) {
        const int sy = sourceY + row;
        const int dy = y + row;
        if (sy < 0 || dy < 0 || sy >= static_cast<int>(sh) || dy >= d.height)
            continue;
        std::uint8_t* line = d.bits.data() + d.stride * static_cast<std::size_t>(d.bottomUp ? d.height - 1 - dy : dy);
        const std::uint32_t* in = pixels + static_cast<std::size_t>(sy) * sw + (sourceX + firstCol);
        std::uint8_t* out = line + static_cast<std::size_t>(x + firstCol) * static_cast<std::size_t>(bytesPerPixel);
        if (bytesPerPixel == 3) {
            ToBgrRow(in, out, endCol - firstCol);
            continue;
        }
        for (int col = 0; col < endCol - firstCol; ++col) {
            const std::uint32_t px = in[col];
            std::uint8_t* p = out + static_cast<std::size_t>(col) * 4;
            p[0] = static_cast<std::uint8_t>(px); // blue
            p[1] = static_cast<std::uint8_t>(px >> 8); // green
            p[2] = static_cast<std::uint8_t>(px >> 16); // red
            p[3] = 0;
        }
    }
}

} // namespace

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop)
{
    // The destination must be a memory context holding a real bitmap, the source must be given,
    // and only SRCCOPY is done.
    if (!dest || dest->screen || !dest->selected || dest->selected->stock || !source || rop != SRCCOPY) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    GdGdiObject& d = *dest->selected;
    if (source->screen) {
        // Straight from the shared frame, without a copy of it first.
        if (!Framebuffer().ReadFrame([&](const std::uint32_t* pixels, std::uint32_t sw, std::uint32_t sh) {
                CopyPixels(pixels, sw, sh, sourceX, sourceY, d, x, y, width, height);
            })) {
            SetLastError(ERROR_GEN_FAILURE);
            return FALSE;
        }
        return TRUE;
    }
    if (!source->selected || source->selected->stock) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Another bitmap, as 32-bit pixels, top-down.
    const GdGdiObject& s = *source->selected;
    const auto sw = static_cast<std::uint32_t>(s.width);
    const auto sh = static_cast<std::uint32_t>(s.height);
    // A memory source is first converted to 32-bit top-down pixels, so CopyPixels serves both
    // kinds of source.
    std::vector<std::uint32_t> pixels(std::size_t { sw } * sh);
    for (std::uint32_t row = 0; row < sh; ++row) {
        const std::uint8_t* line = s.bits.data() + std::size_t { s.stride } * (s.bottomUp ? sh - 1 - row : row);
        for (std::uint32_t col = 0; col < sw; ++col) {
            const std::uint8_t* p = line + col * static_cast<std::uint32_t>(s.bitCount / 8);
            // For 24- and 32-bit sources alike, only the first three bytes of each pixel are read,
            // in blue, green, red order.
            pixels[std::size_t { row } * sw + col] = p[0] | (p[1] << 8) | (std::uint32_t { p[2] } << 16);
        }
    }
    CopyPixels(pixels.data(), sw, sh, sourceX, sourceY, d, x, y, width, height);
    return TRUE;
}
