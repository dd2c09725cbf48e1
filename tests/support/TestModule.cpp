// A device module for remote-call tests: small exports with known answers.

#include "RapiStream.h"
#include "WinTypes.h"

#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

BYTE* Allocate(DWORD bytes)
{
    return static_cast<BYTE*>(LocalAlloc(0, bytes ? bytes : 1));
}

constexpr DWORD kBig = 200 * 1024;

} // namespace

extern "C" {

// "V2.0" (another text in a second build) and its terminator as UTF-16LE, 10 bytes.
__attribute__((visibility("default"))) HRESULT TestVersion(
    DWORD, BYTE*, DWORD* pcbOutput, BYTE** ppOutput, IRAPIStream*)
{
#ifndef TEST_MODULE_VERSION
#define TEST_MODULE_VERSION u"V2.0"
#endif
    static const char16_t text[] = TEST_MODULE_VERSION;
    *ppOutput = Allocate(sizeof text);
    std::memcpy(*ppOutput, text, sizeof text);
    *pcbOutput = sizeof text;
    return S_OK;
}

// The input with "echo:" in front.
__attribute__((visibility("default"))) HRESULT TestEcho(
    DWORD cbInput, BYTE* pInput, DWORD* pcbOutput, BYTE** ppOutput, IRAPIStream*)
{
    *pcbOutput = 5 + cbInput;
    *ppOutput = Allocate(*pcbOutput);
    std::memcpy(*ppOutput, "echo:", 5);
    if (cbInput)
        std::memcpy(*ppOutput + 5, pInput, cbInput);
    return S_OK;
}

// A length word and the bytes "hello", in two writes, as a capture answer is made.
__attribute__((visibility("default"))) HRESULT TestStream(DWORD, BYTE*, DWORD*, BYTE**, IRAPIStream* pStream)
{
    if (!pStream)
        return HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER);
    const std::uint32_t n = 5;
    std::uint8_t length[4] = { static_cast<std::uint8_t>(n), 0, 0, 0 };
    ULONG written = 0;
    pStream->Write(length, 4, &written);
    pStream->Write("hello", 5, &written);
    return S_OK;
}

// 200 KiB of a known pattern, as a buffer or through the stream.
__attribute__((visibility("default"))) HRESULT TestBig(
    DWORD, BYTE*, DWORD* pcbOutput, BYTE** ppOutput, IRAPIStream* pStream)
{
    static const std::vector<BYTE> pattern = [] {
        std::vector<BYTE> bytes(kBig);
        for (DWORD i = 0; i < kBig; ++i)
            bytes[i] = static_cast<BYTE>(i * 7 + 3);
        return bytes;
    }();
    BYTE* data = Allocate(kBig);
    std::memcpy(data, pattern.data(), kBig);
    if (pStream) {
        ULONG written = 0;
        pStream->Write(data, kBig, &written);
        LocalFree(data);
        return S_OK;
    }
    *ppOutput = data;
    *pcbOutput = kBig;
    return S_OK;
}

// Refuses the call as a module that does not support the stream form does.
__attribute__((visibility("default"))) HRESULT TestRefuse(DWORD, BYTE*, DWORD*, BYTE**, IRAPIStream*)
{
    return HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER);
}

// Never returns, as a module stuck in a call: the emulator must end all the same.
__attribute__((visibility("default"))) HRESULT TestHang(DWORD, BYTE*, DWORD*, BYTE**, IRAPIStream*)
{
    for (;;)
        ::pause();
}

} // extern "C"

#include "DeviceOS.h"

// The screen through the device OS, as the capture module grabs it: u32 width, u32 height,
// then the 24-bit bottom-up rows of a device-independent bitmap.
extern "C" __attribute__((visibility("default"))) HRESULT TestCapture(
    DWORD, BYTE*, DWORD* pcbOutput, BYTE** ppOutput, IRAPIStream*)
{
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    HDC screen = GetDC(nullptr);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC memory = CreateCompatibleDC(screen);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    const BOOL copied = BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
    const DWORD stride = ((static_cast<DWORD>(width) * 24 + 31) / 32) * 4;
    const DWORD pixels = stride * static_cast<DWORD>(height);
    *pcbOutput = 8 + pixels;
    *ppOutput = Allocate(*pcbOutput);
    std::memcpy(*ppOutput, &width, 4);
    std::memcpy(*ppOutput + 4, &height, 4);
    if (bits)
        std::memcpy(*ppOutput + 8, bits, pixels);
    SelectObject(memory, previous);
    DeleteDC(memory);
    DeleteObject(bitmap);
    ReleaseDC(nullptr, screen);
    return copied ? S_OK : HRESULT_FROM_WIN32(GetLastError());
}
