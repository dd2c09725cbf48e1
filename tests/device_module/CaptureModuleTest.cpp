// The capture module's four exports, byte for byte: loaded into this process, which the
// emulator's environment makes a program on the emulated device.

#include "CaptureChecks.h"
#include "EmulatorFixture.h"
#include "RapiStream.h"
#include "TestEnvironment.h"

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
    static std::vector<BYTE> Unpack(const BYTE* block, std::size_t size) { return UnpackBlock(block, size); }
    static void ExpectPicture(const std::vector<BYTE>& picture, int width, int height)
    {
        ExpectScreenPicture(*s_emu, picture, width, height);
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
