// What the desktop's file calls and CreateProcess may reach: the device's files and nothing
// the device trusts (its registry), nothing outside the root (hard links, links swapped in),
// and nothing that makes a link wait forever (FIFOs).

#include "DeviceConfiguration.h"
#include "EmulatorFixture.h"
#include "LinkCalls.h"
#include "RAPIDLL.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr const char16_t* kModule = u"\\Windows\\TestModule.dll";

class DeviceFiles : public ::testing::Test {
protected:
    void StartDevice(const QStringList& arguments = {})
    {
        ASSERT_TRUE(m_emu.StartDevice(arguments));
        ASSERT_TRUE(m_rapi.Load());
        ASSERT_GE(m_rapi.CeRapiInit(), 0);
    }
    // The Win32 error of a remote call into the test module, on a link of its own.
    DWORD InvokeTestVersion() const
    {
        const std::unique_ptr<gd::activesync::RapiConnection> link = linkcalls::Greeted(m_emu);
        return link
            ? linkcalls::Call(*link, gd::activesync::InvokeRequest { .module = kModule, .function = u"TestVersion" })
                  .error
            : ERROR_NOT_CONNECTED;
    }
    // Writes the bytes to a device file through the file calls; the Win32 error, or 0.
    DWORD WriteDeviceFile(const char16_t* path, const QByteArray& bytes)
    {
        HANDLE file
            = m_rapi.CeCreateFile(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return m_rapi.CeGetLastError();
        DWORD written = 0;
        const bool ok
            = m_rapi.CeWriteFile(file, bytes.constData(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        m_rapi.CeCloseHandle(file);
        return ok && written == static_cast<DWORD>(bytes.size()) ? 0 : m_rapi.CeGetLastError();
    }

    ScopedTestHome m_home;
    EmulatorProcess m_emu;
    CRAPIDLL m_rapi { EmulatorProcess::RapiLibraryPath() };
};

// On a phone edition the registry decides which modules take remote calls.
TEST_F(DeviceFiles, TheRegistryIsOutOfReachOfTheFileCalls)
{
    // A root of the earlier layout, whose registry at its top grants the module its rights.
    gd::device::DeviceRegistry earlier(m_emu.Root() + "/registry.reg");
    ASSERT_EQ(gd::device::SetRemoteCallRights(earlier, QString::fromStdU16String(kModule), 3), 0u);
    const QStringList phone = { "--phone-edition", "--os", "5.1.1700" };
    StartDevice(phone);
    ASSERT_TRUE(m_emu.PutFile(EmulatorProcess::TestModulePath(), QString::fromStdU16String(kModule)));
    EXPECT_FALSE(QFileInfo::exists(m_emu.Root() + "/registry.reg")) << "moved out of the root";
    EXPECT_EQ(InvokeTestVersion(), 0u) << "and its rights kept";

    // Without rights, a registry written through the file calls grants none, then or after
    // the device starts again.
    gd::device::DeviceRegistry registry(m_emu.RegistryPath());
    ASSERT_EQ(gd::device::RemoveRemoteCallRights(registry, QString::fromStdU16String(kModule)), 0u);
    gd::device::DeviceRegistry granting(m_home.Root() + "/granting.reg");
    ASSERT_EQ(gd::device::SetRemoteCallRights(granting, QString::fromStdU16String(kModule), 3), 0u);
    ASSERT_EQ(WriteDeviceFile(u"\\registry.reg", ReadFileBytes(m_home.Root() + "/granting.reg")), 0u);
    EXPECT_EQ(InvokeTestVersion(), ERROR_ACCESS_DENIED);

    m_rapi.CeRapiUninit();
    ASSERT_TRUE(m_emu.Stop());
    ASSERT_TRUE(m_emu.StartDevice(phone));
    ASSERT_GE(m_rapi.CeRapiInit(), 0);
    EXPECT_EQ(InvokeTestVersion(), ERROR_ACCESS_DENIED);
}

TEST_F(DeviceFiles, AFileWithAnotherNameOutsideTheRootIsNotChanged)
{
    StartDevice();
    const QString outside = m_home.Root() + "/outside.txt";
    {
        QFile f(outside);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep");
    }
    const QString planted = m_emu.HostPath("\\Windows\\Notes.txt");
    ASSERT_EQ(::link(QFile::encodeName(outside).constData(), QFile::encodeName(planted).constData()), 0);

    for (const DWORD disposition : { OPEN_EXISTING, OPEN_ALWAYS }) {
        HANDLE file = m_rapi.CeCreateFile(u"\\Windows\\Notes.txt", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
            disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_EQ(file, INVALID_HANDLE_VALUE) << disposition;
        EXPECT_EQ(m_rapi.CeGetLastError(), ERROR_ACCESS_DENIED) << disposition;
        if (file != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            m_rapi.CeWriteFile(file, "gone", 4, &written, nullptr);
            m_rapi.CeCloseHandle(file);
        }
    }
    const std::unique_ptr<gd::activesync::RapiConnection> link = linkcalls::Greeted(m_emu);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(linkcalls::Call(*link,
                  gd::activesync::SetFileAttributesRequest {
                      .path = u"\\Windows\\Notes.txt", .attributes = FILE_ATTRIBUTE_READONLY })
                  .error,
        ERROR_ACCESS_DENIED);
    EXPECT_TRUE(QFileInfo(outside).permissions() & QFile::WriteOwner);
    // Reading is harmless; replacing the file gives the device a file of its own.
    HANDLE reader = m_rapi.CeCreateFile(
        u"\\Windows\\Notes.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    m_rapi.CeCloseHandle(reader);
    EXPECT_EQ(WriteDeviceFile(u"\\Windows\\Notes.txt", "mine"), 0u);
    EXPECT_EQ(ReadFileBytes(planted), QByteArray("mine"));
    EXPECT_EQ(ReadFileBytes(outside), QByteArray("keep"));
}

TEST_F(DeviceFiles, AFifoInTheRootHoldsUpNothing)
{
    StartDevice();
    ASSERT_EQ(::mkfifo(QFile::encodeName(m_emu.HostPath("\\Windows\\Pipe.dll")).constData(), 0755), 0);
    for (const DWORD access : { GENERIC_READ, GENERIC_WRITE }) {
        EXPECT_EQ(m_rapi.CeCreateFile(
                      u"\\Windows\\Pipe.dll", access, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr),
            INVALID_HANDLE_VALUE);
        EXPECT_EQ(m_rapi.CeGetLastError(), ERROR_ACCESS_DENIED) << "answered at once, not timed out";
    }
    DWORD size = 0;
    BYTE* output = nullptr;
    EXPECT_LT(m_rapi.CeRapiInvoke(u"\\Windows\\Pipe.dll", u"TestVersion", 0, nullptr, &size, &output, nullptr, 0), 0);
    EXPECT_EQ(m_rapi.CeGetLastError(), ERROR_FILE_NOT_FOUND);
    PROCESS_INFORMATION info {};
    EXPECT_EQ(
        m_rapi.CeCreateProcess(u"\\Windows\\Pipe.dll", u"", nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, &info),
        0);
    EXPECT_EQ(m_rapi.CeGetLastError(), ERROR_FILE_NOT_FOUND);

    EXPECT_NE(m_rapi.CeGetFileAttributes(u"\\Windows"), INVALID_FILE_ATTRIBUTES) << "the link still serves";
    ASSERT_TRUE(m_emu.Signal(SIGTERM));
    EXPECT_TRUE(m_emu.WaitForExit(static_cast<int>(kConditionBound.count())));
}

// A local program swaps a link to a program outside the root in and out at the name the
// desktop starts; what runs is only ever the device's own file.
TEST_F(DeviceFiles, CreateProcessRunsTheFileItChecked)
{
    StartDevice();
    const QString escaped = m_home.Root() + "/escaped";
    const QString outsideProgram = m_home.Root() + "/outside.sh";
    const auto writeProgram = [](const QString& path, const QByteArray& text) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(text) == text.size()
            && f.setPermissions(f.permissions() | QFile::ExeOwner);
    };
    ASSERT_TRUE(writeProgram(outsideProgram, "#!/bin/sh\ntouch '" + QFile::encodeName(escaped) + "'\n"));
    ASSERT_TRUE(writeProgram(m_emu.HostPath("\\Windows\\Prog.exe"), "#!/bin/sh\nexit 0\n"));
    const QByteArray inside = QFile::encodeName(m_emu.HostPath("\\Windows\\Prog.exe"));
    const QByteArray swap = QFile::encodeName(m_emu.HostPath("\\Windows\\Swap.lnk"));
    ASSERT_TRUE(QFile::link(outsideProgram, QFile::decodeName(swap)));

    std::atomic<bool> stop { false };
    std::atomic<int> swaps { 0 };
    std::thread swapper([&] {
        while (!stop) {
            if (::renameat2(AT_FDCWD, inside.constData(), AT_FDCWD, swap.constData(), RENAME_EXCHANGE) == 0)
                ++swaps;
        }
    });
    const auto start = [this] {
        PROCESS_INFORMATION info {};
        return m_rapi.CeCreateProcess(
                   u"\\Windows\\Prog.exe", u"", nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, &info)
            != 0;
    };
    for (int i = 0; i < 300; ++i) {
        if (!start()) {
            EXPECT_EQ(m_rapi.CeGetLastError(), ERROR_ACCESS_DENIED) << "refused when the name held the link";
        }
    }
    stop = true;
    swapper.join();
    EXPECT_GT(swaps.load(), 0);
    // With the device's own file at the name again, it starts.
    if (QFileInfo(QFile::decodeName(inside)).isSymLink()) {
        ASSERT_EQ(::renameat2(AT_FDCWD, inside.constData(), AT_FDCWD, swap.constData(), RENAME_EXCHANGE), 0);
    }
    EXPECT_TRUE(start());
    // Every program started has ended once the process list shows none of them.
    EXPECT_TRUE(WaitUntil([&] { return m_emu.Control("ps").find(":Prog.exe") == std::string::npos; }));
    EXPECT_FALSE(QFileInfo::exists(escaped)) << "a program outside the root ran";
}

// Several links, one file: the device's sharing rules. While one link writes the module (an
// upload sharing only reading), another can neither write it too, nor read it without sharing
// the writing, nor load it, nor delete it; reading that shares the writing is allowed. Once
// the writer has closed it, or its link has gone, the file is free again.
TEST_F(DeviceFiles, OpenFilesFollowTheSharingRulesAcrossLinks)
{
    using namespace gd::activesync;
    StartDevice();
    const QByteArray module = ReadFileBytes(EmulatorProcess::TestModulePath());
    HANDLE writer
        = m_rapi.CeCreateFile(kModule, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_NE(m_rapi.CeWriteFile(writer, module.constData(), 6000, &written, nullptr), 0);

    const std::unique_ptr<RapiConnection> other = linkcalls::Greeted(m_emu);
    ASSERT_NE(other, nullptr);
    const auto open = [&](std::uint32_t access, std::uint32_t share, std::uint32_t disposition) {
        return linkcalls::Call(*other,
            CreateFileRequest { .path = kModule, .access = access, .share = share, .disposition = disposition });
    };
    struct Case {
        const char* name;
        std::uint32_t access, share, disposition;
        DWORD error;
    };
    const Case cases[] = {
        { "a second writer", GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS, ERROR_SHARING_VIOLATION },
        { "a reader that does not share writing", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING,
            ERROR_SHARING_VIOLATION },
        { "a reader that shares writing", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0 },
    };
    std::uint32_t reader = 0;
    for (const Case& c : cases) {
        const CreateFileReply reply = open(c.access, c.share, c.disposition);
        EXPECT_EQ(reply.error, c.error) << c.name;
        if (reply.error == 0)
            reader = reply.handle;
    }
    EXPECT_EQ(InvokeTestVersion(), ERROR_SHARING_VIOLATION) << "not loaded while being written";
    EXPECT_EQ(linkcalls::Call(*other, DeleteFileRequest { .path = u"\\WINDOWS\\testmodule.dll" }).error,
        ERROR_SHARING_VIOLATION)
        << "any spelling names the same open file";

    ASSERT_NE(m_rapi.CeWriteFile(writer, module.constData() + 6000, static_cast<DWORD>(module.size() - 6000),
                  &written, nullptr),
        0);
    m_rapi.CeCloseHandle(writer);
    EXPECT_EQ(InvokeTestVersion(), 0u);
    EXPECT_EQ(linkcalls::Call(*other, DeleteFileRequest { .path = kModule }).error, ERROR_SHARING_VIOLATION)
        << "the reader still has it open";
    EXPECT_EQ(linkcalls::Call(*other, CloseHandleRequest { .handle = reader }).error, 0u);

    // A link that ends with the file open for writing gives it up.
    const std::unique_ptr<RapiConnection> gone = linkcalls::Greeted(m_emu);
    ASSERT_NE(gone, nullptr);
    ASSERT_EQ(linkcalls::Call(*gone,
                  CreateFileRequest { .path = kModule, .access = GENERIC_WRITE, .disposition = OPEN_EXISTING })
                  .error,
        0u);
    EXPECT_EQ(linkcalls::Call(*other, DeleteFileRequest { .path = kModule }).error, ERROR_SHARING_VIOLATION);
    gone->Close(false);
    EXPECT_TRUE(WaitUntil([&] { return linkcalls::Call(*other, DeleteFileRequest { .path = kModule }).error == 0; }));
    EXPECT_FALSE(QFileInfo::exists(m_emu.HostPath("\\Windows\\TestModule.dll")));
}

} // namespace
