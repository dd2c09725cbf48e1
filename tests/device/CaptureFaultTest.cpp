// What the session does when the device misbehaves: remote call errors injected by the
// emulator, a module that answers malformed captures or another version, processors
// without a module build.

#include "DeviceSessionFixture.h"

#include "CaseName.h"
#include "FileWrites.h"
#include "RegistrySettings.h"
#include "SettingsTable.h"

#include <QDir>
#include <QFile>

#include <cerrno>

namespace {

struct InvokeErrorCase {
    const char* streamError; // injected into the stream form
    const char* bufferError; // injected into the buffer form, or null
    const char* logged;
};

class InvokeErrors : public DeviceSessionTest, public ::testing::WithParamInterface<InvokeErrorCase> { };

struct MalformedCase {
    const char* mode;
    bool streamForm;
    const char* logged; // null: fails without a line of its own
};

class MalformedCaptures : public DeviceSessionTest, public ::testing::WithParamInterface<MalformedCase> { };

struct ProcessorCase {
    const char* cpu;
    const char* name;
    int resource; // 0: none
};

class ProcessorTable : public DeviceSessionTest, public ::testing::WithParamInterface<ProcessorCase> { };

} // namespace

TEST_P(InvokeErrors, FailTheCaptureWithTheirLine)
{
    const InvokeErrorCase& c = GetParam();
    StartDevice();
    Connect();
    ASSERT_EQ(m_emu.Control(std::string("fail RapiAcquireScreenShotStream ") + c.streamError), "ok");
    if (c.bufferError) {
        ASSERT_EQ(m_emu.Control(std::string("fail RapiAcquireScreenShotBuffer ") + c.bufferError), "ok");
    }
    ClearLog();
    QString strName;
    EXPECT_FALSE(m_pConnector->CaptureScreen(0, strName));
    EXPECT_TRUE(LogHas(c.logged)) << Log().toStdString();
    EXPECT_TRUE(CacheFiles().isEmpty());
    EXPECT_TRUE(LogHas("CPPCConnector::CaptureScreen - end: false"));
}

INSTANTIATE_TEST_SUITE_P(Table, InvokeErrors,
    ::testing::Values(InvokeErrorCase { "87", "87", "Failed to call remote DLL: 87" },
        InvokeErrorCase { "120", nullptr, "call not implemented" }, InvokeErrorCase { "1064", nullptr, "exception" },
        InvokeErrorCase { "5", nullptr, "Failed to call remote DLL: 5" }),
    [](const ::testing::TestParamInfo<InvokeErrorCase>& c) {
        return std::string("Stream") + c.param.streamError + (c.param.bufferError ? "Buffer" : "")
            + (c.param.bufferError ? c.param.bufferError : "");
    });

// "File not found" is the module gone from the device (another session ended and deleted
// it): the session deploys it again and captures once more. The error of the first call is
// still logged.
TEST_F(DeviceSessionTest, AMissingModuleIsDeployedAgainAndTheCaptureRetried)
{
    StartDevice();
    Connect();
    const QString module = m_emu.HostPath("\\Windows\\PPCCapture.dll");
    const std::pair<const char*, const char*> injected[] = { { "2", nullptr }, { "87", "2" } };
    for (const auto& [streamError, bufferError] : injected) {
        ASSERT_EQ(m_emu.Control(std::string("fail RapiAcquireScreenShotStream ") + streamError), "ok");
        if (bufferError) {
            ASSERT_EQ(m_emu.Control(std::string("fail RapiAcquireScreenShotBuffer ") + bufferError), "ok");
        }
        ClearLog();
        QString strName;
        EXPECT_TRUE(m_pConnector->CaptureScreen(0, strName)) << streamError << Log().toStdString();
        EXPECT_TRUE(LogHas("file not found")) << streamError;
        EXPECT_TRUE(LogHas("deploying it again")) << streamError;
    }

    // Deleted on the device between two captures.
    ASSERT_TRUE(QFile::remove(module));
    ClearLog();
    QString strName;
    EXPECT_TRUE(m_pConnector->CaptureScreen(0, strName)) << Log().toStdString();
    EXPECT_TRUE(QFile::exists(module));
    EXPECT_TRUE(LogHas("File successfully uploaded"));
    EXPECT_EQ(CacheFiles().size(), 3);
}

TEST_P(MalformedCaptures, FailCleanly)
{
    const MalformedCase& c = GetParam();
    StartDevice();
    Connect();
    UseFaultModule(c.mode);
    if (!c.streamForm) {
        ASSERT_EQ(m_emu.Control("fail RapiAcquireScreenShotStream 87"), "ok");
    }
    ClearLog();
    QString strName;
    EXPECT_FALSE(m_pConnector->CaptureScreen(0, strName));
    EXPECT_TRUE(CacheFiles().isEmpty());
    if (c.logged) {
        EXPECT_TRUE(LogHas(c.logged)) << Log().toStdString();
    } else {
        EXPECT_FALSE(Log().contains("Failed to")) << Log().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Table, MalformedCaptures,
    ::testing::Values(MalformedCase { "corrupt", true, "Failed to uncompress image" },
        MalformedCase { "corrupt", false, nullptr }, MalformedCase { "n3", true, "shorter than its 4-byte size" },
        MalformedCase { "n3", false, "shorter than its 4-byte size" },
        MalformedCase { "nbig", true, "larger than a capture can be" },
        MalformedCase { "u0", true, "the announced image size is 0" },
        MalformedCase { "u0", false, "the announced image size is 0" },
        MalformedCase { "ubig", true, "larger than a screen of 2048 x 2048" },
        MalformedCase { "ubig", false, "larger than a screen of 2048 x 2048" },
        MalformedCase { "short", true, "shorter than its announced size" },
        MalformedCase { "short", false, "shorter than its announced size" },
        MalformedCase { "trailing", true, "data follows the compressed image" },
        MalformedCase { "trailing", false, "data follows the compressed image" }),
    [](const ::testing::TestParamInfo<MalformedCase>& c) {
        return std::string(c.param.mode) + (c.param.streamForm ? "_StreamForm" : "_BufferForm");
    });

TEST_F(DeviceSessionTest, AWellFormedFaultModuleAnswerIsStored)
{
    // The fault module's plain answer is a valid 2 x 2 capture: the cases above fail for
    // their fault, not for the module.
    StartDevice();
    Connect();
    UseFaultModule("none");
    QString strName;
    EXPECT_TRUE(m_pConnector->CaptureScreen(0, strName)) << Log().toStdString();
}

TEST_F(DeviceSessionTest, CacheFolderOrPathTooLongFailsCleanly)
{
    StartDevice();
    Connect();
    for (const int length : { 519, 520, 600 }) {
        theSettings.SetString(SettingId::CaptureCache, m_cache.path() + '/' + QString(length, 'x'));
        ClearLog();
        QString strName;
        EXPECT_FALSE(m_pConnector->CaptureScreen(0, strName)) << length;
        EXPECT_TRUE(LogHas("Failed to")) << length;
    }
}

// The capture cache on a disk that fails: full after some bytes, in every save format, or at
// the sync, the close, the rename into place or the temporary file's creation. The capture
// fails with the reason in the log and leaves nothing in the cache, not even a temporary
// file; with the disk well again the next capture is stored.
TEST_F(DeviceSessionTest, ACaptureOnAFailingDiskLeavesNothingInTheCache)
{
    using gd::desktop::FileStep;
    struct Case {
        int formatIndex;
        FileStep step;
        int error;
        const char* logged;
    };
    const Case cases[] = {
        { 0, FileStep::Write, ENOSPC, "write: No space left on device" },
        { 1, FileStep::Write, ENOSPC, "write: No space left on device" },
        { 2, FileStep::Write, ENOSPC, "write: No space left on device" },
        { 3, FileStep::Write, ENOSPC, "write: No space left on device" },
        { 4, FileStep::Write, ENOSPC, "write: No space left on device" },
        { 1, FileStep::Sync, EIO, "sync: Input/output error" },
        { 1, FileStep::Close, EDQUOT, "close: Disk quota exceeded" },
        { 1, FileStep::Rename, EROFS, "rename: Read-only file system" },
        { 1, FileStep::Create, EACCES, "create: Permission denied" },
    };
    StartDevice();
    Connect();
    for (const Case& c : cases) {
        theSettings.SetInt(SettingId::FormatIndex, c.formatIndex);
        ClearLog();
        QString strName;
        {
            const gd::desktop::ScopedFileFault fault(c.step, c.error, 1000);
            EXPECT_FALSE(m_pConnector->CaptureScreen(0, strName)) << c.logged;
            EXPECT_EQ(fault.Hits(), 1) << c.logged;
        }
        EXPECT_TRUE(LogHas("Saving failed: " + CacheFolder() + "/GD_")) << Log().toStdString();
        EXPECT_TRUE(LogHas(c.logged)) << Log().toStdString();
        EXPECT_EQ(QDir(CacheFolder()).entryList(QDir::Files | QDir::Hidden), QStringList()) << c.logged;
    }
    QString strName;
    EXPECT_TRUE(m_pConnector->CaptureScreen(0, strName)) << Log().toStdString();
    EXPECT_EQ(CacheFiles(), QStringList { strName });
}

TEST_F(DeviceSessionTest, CheckVersionComparesFourCharacters)
{
    // Not connected: false without asking the device.
    m_pConnector = std::make_unique<CPPCConnector>(&m_ui, EmulatorProcess::RapiLibraryPath());
    EXPECT_FALSE(m_pConnector->CheckVersion());
    EXPECT_FALSE(LogHas("RapiGetVersion"));

    StartDevice();
    m_pConnector.reset();
    Connect();
    // The device keeps a module loaded once called, so the fault module goes there first.
    UseFaultModule("version V2.0");
    EXPECT_TRUE(m_pConnector->CheckVersion());

    SetFaultMode("version V2.1");
    ClearLog();
    EXPECT_FALSE(m_pConnector->CheckVersion());
    EXPECT_TRUE(LogHas("Found version: V2.1"));

    SetFaultMode("version V2.01");
    EXPECT_TRUE(m_pConnector->CheckVersion());

    SetFaultMode("version V2");
    EXPECT_FALSE(m_pConnector->CheckVersion());

    ASSERT_EQ(m_emu.Control("fail RapiGetVersion 1064"), "ok");
    ClearLog();
    EXPECT_FALSE(m_pConnector->CheckVersion());
    EXPECT_TRUE(LogHas("Failed to call RapiGetVersion: 1064"));
}

TEST_F(DeviceSessionTest, UploadIsSkippedWhenTheCurrentModuleIsAlreadyThere)
{
    StartDevice();
    Connect();
    ClearLog();
    EXPECT_TRUE(m_pConnector->UploadCaptureDLL(133));
    EXPECT_TRUE(LogHas("File is already on the device"));

    // An empty local file is copied as an empty device file.
    const QString empty = m_cache.path() + "/empty.bin";
    QFile(empty).open(QIODevice::WriteOnly);
    EXPECT_TRUE(m_pConnector->UploadFile(empty, "\\Empty.bin"));
    EXPECT_TRUE(QFile::exists(m_emu.HostPath("\\Empty.bin")));
    EXPECT_EQ(QFileInfo(m_emu.HostPath("\\Empty.bin")).size(), 0);

    EXPECT_FALSE(m_pConnector->UploadFile(m_cache.path() + "/missing.bin", "\\Missing.bin"));
    EXPECT_TRUE(LogHas("Local file not found"));
    EXPECT_FALSE(m_pConnector->UploadFile(empty, "\\No\\Such\\Folder\\x.bin"));
    EXPECT_TRUE(LogHas("Failed to create file on the device: "));
}

TEST_P(ProcessorTable, ChoosesTheModuleBuild)
{
    const ProcessorCase& c = GetParam();
    StartDevice({ "--cpu", c.cpu });
    Connect(c.resource != 0);
    EXPECT_TRUE(LogHas(c.name));
    // Nothing copied: no session, and nothing of this session's to remove from the device.
    EXPECT_EQ(m_pConnector->IsDeviceConnected(), c.resource != 0);
    EXPECT_EQ(m_pConnector->IsModuleUploaded(), c.resource != 0);
    if (c.resource) {
        EXPECT_TRUE(LogHas(QStringLiteral("nID: %1").arg(c.resource)));
        EXPECT_TRUE(QFile::exists(m_emu.HostPath("\\Windows\\PPCCapture.dll")));
    } else {
        EXPECT_TRUE(LogHas("nID: 0"));
        EXPECT_TRUE(LogHas("Couldn't find DLL resource: "));
        EXPECT_TRUE(LogHas("Failed to extract capture DLL"));
        EXPECT_TRUE(LogHas("Failed to deploy the capture module: \\Windows\\PPCCapture.dll"));
        EXPECT_FALSE(QFile::exists(m_emu.HostPath("\\Windows\\PPCCapture.dll")));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ProcessorTable,
    ::testing::Values(ProcessorCase { "1:3", "MIPS R3000", 135 }, ProcessorCase { "1:4", "MIPS R4000", 135 },
        ProcessorCase { "1:5", "MIPS R5000", 135 }, ProcessorCase { "5:4", "ARMV4", 131 },
        ProcessorCase { "5:6", "ARMV4I", 133 }, ProcessorCase { "5:7", "ARMV4I", 133 },
        ProcessorCase { "4:3", "SH3", 137 }, ProcessorCase { "4:4", "SH4", 138 }, ProcessorCase { "0:6", "x86", 142 },
        ProcessorCase { "5:8", "Unknown processor", 0 },
        ProcessorCase { "9:1", "Unknown processor architecture: 9  Level: 1", 0 }),
    [](const ::testing::TestParamInfo<ProcessorCase>& c) {
        return "Cpu" + CaseName(c.param.cpu)
            + (c.param.resource ? "_Resource" + std::to_string(c.param.resource) : std::string("_NoBuild"));
    });
