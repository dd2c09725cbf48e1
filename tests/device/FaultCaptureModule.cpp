// A capture module that answers what the test asks for in the device file "\fault.txt":
//   version TEXT    RapiGetVersion answers TEXT (with its zero character)
//   n3              the stream's length word is 3
//   nbig            the stream's length word is 0xFFFFFFF0
//   u0 | ubig       the size word U is 0 | 0x7FFFFFFF
//   corrupt         the zlib stream is damaged
//   short           the zlib stream unpacks to fewer bytes than U
//   trailing        bytes follow the zlib stream
// Both capture exports deliver the same block (stream: length word and block in two writes).

#include "DeviceOS.h"

#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#define GD_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::string Mode()
{
    HANDLE f = CreateFileW(u"\\fault.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return {};
    char text[256] = {};
    DWORD read = 0;
    ReadFile(f, text, sizeof text - 1, &read, nullptr);
    CloseHandle(f);
    std::string mode(text, read);
    while (!mode.empty() && (mode.back() == '\n' || mode.back() == '\r'))
        mode.pop_back();
    return mode;
}

void PutU32(BYTE* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<BYTE>(v >> (8 * i));
}

// A small valid BMP: 2 x 2 pixels, 24 bits.
std::vector<BYTE> Picture()
{
    std::vector<BYTE> bmp(54 + 16, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    PutU32(&bmp[2], static_cast<std::uint32_t>(bmp.size()));
    PutU32(&bmp[10], 54);
    PutU32(&bmp[14], 40);
    PutU32(&bmp[18], 2);
    PutU32(&bmp[22], 2);
    bmp[26] = 1;
    bmp[28] = 24;
    for (std::size_t i = 54; i < bmp.size(); ++i)
        bmp[i] = static_cast<BYTE>(i * 13);
    return bmp;
}

std::vector<BYTE> Block(const std::string& mode)
{
    std::vector<BYTE> picture = Picture();
    std::uint32_t announced = static_cast<std::uint32_t>(picture.size());
    if (mode == "short")
        picture.resize(picture.size() - 10);
    std::vector<BYTE> block(4 + compressBound(static_cast<uLong>(picture.size())));
    uLongf packed = static_cast<uLongf>(block.size() - 4);
    compress(block.data() + 4, &packed, picture.data(), static_cast<uLong>(picture.size()));
    block.resize(4 + packed);
    if (mode == "u0")
        announced = 0;
    if (mode == "ubig")
        announced = 0x7FFFFFFF;
    PutU32(block.data(), announced);
    if (mode == "corrupt")
        for (std::size_t i = 6; i < block.size(); i += 3)
            block[i] ^= 0x5A;
    if (mode == "trailing")
        block.insert(block.end(), { 1, 2, 3, 4, 5 });
    return block;
}

BYTE* Copy(const std::vector<BYTE>& bytes)
{
    auto* out = static_cast<BYTE*>(LocalAlloc(0, bytes.size() ? bytes.size() : 1));
    std::memcpy(out, bytes.data(), bytes.size());
    return out;
}

} // namespace

GD_EXPORT HRESULT RapiGetVersion(DWORD, BYTE*, DWORD* pcbOutput, BYTE** ppOutput, IRAPIStream*)
{
    std::string mode = Mode();
    std::string text = mode.rfind("version ", 0) == 0 ? mode.substr(8) : "V2.0";
    std::vector<BYTE> bytes;
    for (char c : text) {
        bytes.push_back(static_cast<BYTE>(c));
        bytes.push_back(0);
    }
    bytes.push_back(0);
    bytes.push_back(0);
    *ppOutput = Copy(bytes);
    *pcbOutput = static_cast<DWORD>(bytes.size());
    return S_OK;
}

GD_EXPORT HRESULT RapiAcquireScreenShotStream(DWORD, BYTE*, DWORD*, BYTE**, IRAPIStream* pStream)
{
    const std::string mode = Mode();
    const std::vector<BYTE> block = Block(mode);
    BYTE length[4];
    PutU32(length, mode == "n3" ? 3u : mode == "nbig" ? 0xFFFFFFF0u : static_cast<std::uint32_t>(block.size()));
    ULONG written = 0;
    pStream->Write(length, 4, &written);
    pStream->Write(block.data(), mode == "n3" ? 3u : static_cast<ULONG>(block.size()), &written);
    return S_OK;
}

GD_EXPORT HRESULT RapiAcquireScreenShotBuffer(DWORD, BYTE*, DWORD* pcbOutput, BYTE** ppOutput, IRAPIStream*)
{
    const std::string mode = Mode();
    std::vector<BYTE> block = Block(mode);
    if (mode == "n3")
        block.resize(3);
    *ppOutput = Copy(block);
    *pcbOutput = static_cast<DWORD>(block.size());
    return S_OK;
}
