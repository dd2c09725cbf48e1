// The capture module's four exports, byte for byte: loaded into this process, which the
// emulator's environment makes a program on the emulated device.

#include "EmulatorFixture.h"
#include "RapiStream.h"
#include "TestEnvironment.h"

#include <QImage>
#include <QTemporaryDir>

#include <zlib.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <vector>

namespace {

// Records every Write as one piece.
class RecordingStream : public IRAPIStream {
public:
    virtual ~RecordingStream() = default;
    HRESULT QueryInterface(const IID&, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override
    {
        ++releases;
        return 1;
    }
    HRESULT Read(void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT Write(const void* buffer, ULONG count, ULONG* written) override
    {
        const auto* p = static_cast<const BYTE*>(buffer);
        writes.emplace_back(p, p + count);
        if (written)
            *written = count;
        return S_OK;
    }
    std::vector<std::vector<BYTE>> writes;
    int releases = 0;
};

std::uint32_t U32(const BYTE* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8
        | static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

class CaptureModule : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_home = new ScopedTestHome;
        s_emu = new EmulatorProcess;
        ASSERT_TRUE(s_emu->Start());
        s_emu->UseAsDeviceOs();
        ASSERT_EQ(s_emu->Control("freeze on"), "ok");
        s_module = ::dlopen(GD_CAPTURE_MODULE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(s_module, nullptr) << ::dlerror();
    }
    static void TearDownTestSuite()
    {
        delete s_emu;
        delete s_home;
    }
    static PFN_RapiExtension Export(const char* name)
    {
        return reinterpret_cast<PFN_RapiExtension>(::dlsym(s_module, name));
    }
    // The emulator's frame as a BMP would hold it: 24 bits, rows bottom-up, padded to 4.
    static std::vector<BYTE> FramePixels(int& width, int& height)
    {
        QTemporaryDir dir;
        const QString path = dir.path() + "/frame.png";
        EXPECT_EQ(s_emu->Control("dump " + path.toStdString()), "ok");
        const QImage frame = QImage(path).convertToFormat(QImage::Format_RGB32);
        width = frame.width();
        height = frame.height();
        const int stride = (width * 3 + 3) & ~3;
        std::vector<BYTE> pixels(static_cast<std::size_t>(stride) * static_cast<std::size_t>(height), 0);
        for (int y = 0; y < height; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(frame.constScanLine(height - 1 - y));
            BYTE* out = pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
            for (int x = 0; x < width; ++x) {
                out[3 * x] = static_cast<BYTE>(qBlue(line[x]));
                out[3 * x + 1] = static_cast<BYTE>(qGreen(line[x]));
                out[3 * x + 2] = static_cast<BYTE>(qRed(line[x]));
            }
        }
        return pixels;
    }
    // Checks a compressed block and returns its picture.
    static std::vector<BYTE> Unpack(const BYTE* block, std::size_t size)
    {
        std::vector<BYTE> picture(U32(block));
        uLongf produced = static_cast<uLongf>(picture.size());
        uLong consumed = static_cast<uLong>(size - 4);
        EXPECT_EQ(uncompress2(picture.data(), &produced, block + 4, &consumed), Z_OK);
        EXPECT_EQ(produced, picture.size());
        EXPECT_EQ(consumed, size - 4);
        // zlib's default level, as a one-call compress of the picture gives it.
        std::vector<BYTE> again(compressBound(static_cast<uLong>(picture.size())));
        uLongf packed = static_cast<uLongf>(again.size());
        EXPECT_EQ(compress(again.data(), &packed, picture.data(), static_cast<uLong>(picture.size())), Z_OK);
        EXPECT_EQ(packed, size - 4);
        EXPECT_EQ(std::memcmp(again.data(), block + 4, std::min<std::size_t>(packed, size - 4)), 0);
        return picture;
    }
    static void ExpectPicture(const std::vector<BYTE>& picture, int width, int height)
    {
        const std::uint32_t stride = (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
        const std::uint32_t total = 54 + stride * static_cast<std::uint32_t>(height);
        ASSERT_EQ(picture.size(), total);
        BYTE header[54] = { 'B', 'M' };
        const std::uint32_t fields[][2] = { { 2, total }, { 10, 54 }, { 14, 40 },
            { 18, static_cast<std::uint32_t>(width) }, { 22, static_cast<std::uint32_t>(height) } };
        for (const auto& f : fields)
            for (int i = 0; i < 4; ++i)
                header[f[0] + static_cast<std::uint32_t>(i)] = static_cast<BYTE>(f[1] >> (8 * i));
        header[26] = 1;
        header[28] = 24;
        EXPECT_EQ(std::memcmp(picture.data(), header, 54), 0);
        int w = 0, h = 0;
        const std::vector<BYTE> pixels = FramePixels(w, h);
        ASSERT_EQ(w, width);
        ASSERT_EQ(h, height);
        EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), picture.begin() + 54));
    }

    static ScopedTestHome* s_home;
    static EmulatorProcess* s_emu;
    static void* s_module;
};

ScopedTestHome* CaptureModule::s_home = nullptr;
EmulatorProcess* CaptureModule::s_emu = nullptr;
void* CaptureModule::s_module = nullptr;

} // namespace

TEST_F(CaptureModule, VersionIsTenBytes)
{
    DWORD size = 0;
    BYTE* out = nullptr;
    ASSERT_EQ(Export("RapiGetVersion")(0, nullptr, &size, &out, nullptr), S_OK);
    ASSERT_EQ(size, 10u);
    const BYTE expected[10] = { 'V', 0, '2', 0, '.', 0, '0', 0, 0, 0 };
    EXPECT_EQ(std::memcmp(out, expected, 10), 0);
    LocalFree(out);
}

TEST_F(CaptureModule, BufferAndStreamGiveTheScreenAsCompressedBmp)
{
    DWORD size = 0;
    BYTE* block = nullptr;
    ASSERT_EQ(Export("RapiAcquireScreenShotBuffer")(0, nullptr, &size, &block, nullptr), S_OK);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(U32(block), 230454u); // 240 x 320
    ExpectPicture(Unpack(block, size), 240, 320);
    LocalFree(block);

    RecordingStream stream;
    ASSERT_EQ(Export("RapiAcquireScreenShotStream")(0, nullptr, nullptr, nullptr, &stream), S_OK);
    ASSERT_EQ(stream.writes.size(), 2u);
    ASSERT_EQ(stream.writes[0].size(), 4u);
    const std::uint32_t n = U32(stream.writes[0].data());
    ASSERT_EQ(stream.writes[1].size(), n); // N = the zlib stream's length plus 4
    ExpectPicture(Unpack(stream.writes[1].data(), n), 240, 320);
    EXPECT_EQ(stream.releases, 0);

    DWORD direct = 0;
    BYTE* directBlock = nullptr;
    EXPECT_EQ(
        reinterpret_cast<int (*)(DWORD*, BYTE**)>(::dlsym(s_module, "acquireScreenShot"))(&direct, &directBlock), 1);
    EXPECT_EQ(direct, n);
    LocalFree(directBlock);
}

TEST_F(CaptureModule, StreamKeepsTheSizeFromLoadBufferFollowsRotation)
{
    ASSERT_EQ(s_emu->Control("rotate"), "ok");
    DWORD size = 0;
    BYTE* block = nullptr;
    ASSERT_EQ(Export("RapiAcquireScreenShotBuffer")(0, nullptr, &size, &block, nullptr), S_OK);
    ExpectPicture(Unpack(block, size), 320, 240);
    LocalFree(block);

    RecordingStream stream;
    ASSERT_EQ(Export("RapiAcquireScreenShotStream")(0, nullptr, nullptr, nullptr, &stream), S_OK);
    ASSERT_EQ(stream.writes.size(), 2u);
    const std::vector<BYTE> picture = Unpack(stream.writes[1].data(), stream.writes[1].size());
    ASSERT_GE(picture.size(), 54u);
    EXPECT_EQ(U32(picture.data() + 18), 240u);
    EXPECT_EQ(U32(picture.data() + 22), 320u);
    ASSERT_EQ(s_emu->Control("rotate"), "ok");
}
