// The remote API library (through CRAPIDLL, as the program uses it) against a real emulator.

#include "DeviceConfiguration.h"
#include "EmulatorFixture.h"
#include "RAPIDLL.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"
#include "WireSocket.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <string_view>
#include <vector>

#include <chrono>
#include <csignal>
#include <future>

namespace {

// Runs the remote API library end to end against an emulated device. The RemoteApi fixture owns a
// scoped test home, an EmulatorProcess and a CRAPIDLL in that order, so the library is destroyed
// first and the home last; StartDevice starts the emulator, loads the library and calls
// CeRapiInit, and tests then make Ce* calls and check the results against the emulator's host
// files, registry and control channel. Parameterized suites vary the emulated OS and processor,
// and whether the device is killed before the library unloads. Other tests cover call timeouts, a
// link that dies mid-call, sockets left after unload, and raw malformed frames sent to the device.
constexpr const char16_t* kModule = u"\\Windows\\TestModule.dll";

class RemoteApi : public ::testing::Test {
protected:
    // The emulator as the device, with a remote API session to it.
    void StartDevice(const QStringList& arguments = {}, int callTimeoutMs = 1500)
    {
        // callTimeoutMs goes to the emulator setup; StoppedDeviceFailsTheCallWithinItsTimeout
        // measures against the default of 1500 ms.
        ASSERT_TRUE(m_emu.StartDevice(arguments, callTimeoutMs));
        ASSERT_TRUE(m_rapi.Load());
        // A negative HRESULT is failure, so any value of 0 or more counts as success.
        ASSERT_GE(m_rapi.CeRapiInit(), 0);
    }
    void PutModule()
    {
        // Copies the host build of the test module to kModule on the device, where the Invoke
        // tests call it.
        ASSERT_TRUE(m_emu.PutFile(EmulatorProcess::TestModulePath(), QString::fromStdU16String(kModule)));
    }
    // Calls an export in the buffer form, with no stream pointer; the library allocates the reply
    // buffer, which is copied into output and then freed with LocalFree. A null buffer gives an
    // empty output whatever size says.
    HRESULT InvokeBuffer(const char16_t* function, std::vector<BYTE>& output, std::vector<BYTE> input = {})
    {
        DWORD size = 0;
        BYTE* buffer = nullptr;
        // An empty input is passed as a null pointer with size 0.
        const HRESULT hr = m_rapi.CeRapiInvoke(kModule, function, static_cast<DWORD>(input.size()),
            input.empty() ? nullptr : input.data(), &size, &buffer, nullptr, 0);
        output.assign(buffer, buffer + (buffer ? size : 0));
        LocalFree(buffer);
        return hr;
    }

    ScopedTestHome m_home;
    EmulatorProcess m_emu;
    CRAPIDLL m_rapi { EmulatorProcess::RapiLibraryPath() };
};

TEST_F(RemoteApi, UploadsOneMebibyteInBlocksThatReadsBackIdentical)
{
    StartDevice();
    // Seeded random data, so a failed run repeats with the same bytes; fillRange takes 32-bit
    // words, hence size / 4.
    QByteArray data(1024 * 1024, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(data.data()), data.size() / 4);

    // The device path spells windows in lower case while HostPath is given \Windows, so the byte
    // check relies on device paths ignoring case.
    HANDLE file = m_rapi.CeCreateFile(u"\\windows\\Upload.bin", GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
        FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << m_rapi.CeGetLastError();
    // 1 MiB splits into 256 whole blocks of 4096 bytes, so every write is full and written must
    // equal 4096.
    for (qsizetype at = 0; at < data.size(); at += 4096) {
        DWORD written = 0;
        ASSERT_NE(m_rapi.CeWriteFile(file, data.constData() + at, 4096, &written, nullptr), 0);
        ASSERT_EQ(written, 4096u);
    }
    EXPECT_NE(m_rapi.CeCloseHandle(file), 0);
    EXPECT_EQ(ReadFileBytes(m_emu.HostPath("\\Windows\\Upload.bin")), data);

    // Replacing keeps nothing of the old content; an empty file is a file.
    file = m_rapi.CeCreateFile(u"\\Windows\\UPLOAD.BIN", GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
        FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    m_rapi.CeCloseHandle(file);
    // CREATE_ALWAYS on the existing file, named in other case, truncates it to zero bytes instead
    // of making a second file.
    EXPECT_EQ(QFileInfo(m_emu.HostPath("\\Windows\\Upload.bin")).size(), 0);
    EXPECT_NE(m_rapi.CeGetFileAttributes(u"\\Windows\\Upload.bin"), INVALID_FILE_ATTRIBUTES);
    // A third spelling deletes the same single host file.
    EXPECT_NE(m_rapi.CeDeleteFile(u"\\Windows\\upload.bin"), 0);
    EXPECT_FALSE(QFile::exists(m_emu.HostPath("\\Windows\\Upload.bin")));
}

TEST_F(RemoteApi, FileAttributesAndErrors)
{
    StartDevice();
    EXPECT_EQ(m_rapi.CeGetFileAttributes(u"\\Windows\\Missing.dll"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(m_rapi.CeGetLastError(), ERROR_FILE_NOT_FOUND);
    // The root folder name is matched without regard to case and reports the directory bit.
    EXPECT_TRUE(m_rapi.CeGetFileAttributes(u"\\WINDOWS") & FILE_ATTRIBUTE_DIRECTORY);
    // Phone.dll is absent on the default device, so OPEN_EXISTING fails as not found.
    EXPECT_EQ(m_rapi.CeCreateFile(u"\\Windows\\Phone.dll", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                  FILE_ATTRIBUTE_NORMAL, nullptr),
        INVALID_HANDLE_VALUE);
    EXPECT_EQ(m_rapi.CeGetLastError(), ERROR_FILE_NOT_FOUND);
    // A missing parent folder gives ERROR_PATH_NOT_FOUND rather than ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(m_rapi.CeCreateFile(
                  u"\\NoFolder\\x.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr),
        INVALID_HANDLE_VALUE);
    EXPECT_EQ(m_rapi.CeGetLastError(), ERROR_PATH_NOT_FOUND);
    // 77 was never returned by CeCreateFile, so the write fails with ERROR_INVALID_HANDLE.
    EXPECT_EQ(m_rapi.CeWriteFile(reinterpret_cast<HANDLE>(std::uintptr_t { 77 }), "x", 1, nullptr, nullptr), 0);
    EXPECT_EQ(m_rapi.CeGetLastError(), ERROR_INVALID_HANDLE);
    PROCESS_INFORMATION info {};
    EXPECT_EQ(m_rapi.CeCreateProcess(
                  u"\\Windows\\Missing.exe", u"/x", nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, &info),
        0);
    EXPECT_EQ(m_rapi.CeGetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(RemoteApi, DeviceRegistryAnswersWideStrings)
{
    StartDevice();
    // Writes straight into the emulator's registry file, not over the link, and then reads the
    // value back through the library.
    gd::device::DeviceRegistry registry(m_emu.RegistryPath());
    ASSERT_EQ(registry.SetValue("HKEY_CURRENT_USER\\Software\\ZELT\\Glimmerdrift",
                  gd::desktop::RegValue::FromString("Version", "2.0")),
        0u);
    HKEY key = nullptr;
    // The key was written in mixed case and is opened in lower case, so the device's key lookup
    // ignores case.
    ASSERT_EQ(m_rapi.CeRegOpenKeyEx(HKEY_CURRENT_USER, u"software\\zelt\\glimmerdrift", 0, 0, &key), 0);
    BYTE buffer[160] = {};
    DWORD size = sizeof buffer;
    DWORD type = 0;
    ASSERT_EQ(m_rapi.CeRegQueryValueEx(key, u"Version", nullptr, &type, buffer, &size), 0);
    EXPECT_EQ(type, REG_SZ);
    // u"2.0" plus its terminator is four UTF-16 units, so 8 bytes: the device answers REG_SZ as
    // wide strings and counts the null.
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(buffer)), u"2.0");
    // A 2-byte room is too small: the call returns ERROR_MORE_DATA and writes the 8 bytes needed
    // into small.
    DWORD small = 2;
    EXPECT_EQ(m_rapi.CeRegQueryValueEx(key, u"Version", nullptr, nullptr, buffer, &small), LONG(ERROR_MORE_DATA));
    EXPECT_EQ(small, 8u);
    EXPECT_EQ(m_rapi.CeRegQueryValueEx(key, u"Missing", nullptr, nullptr, buffer, &size), LONG(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(m_rapi.CeRegCloseKey(key), 0);
    HKEY none = nullptr;
    EXPECT_EQ(m_rapi.CeRegOpenKeyEx(HKEY_CURRENT_USER, u"Software\\Nobody", 0, 0, &none), LONG(ERROR_FILE_NOT_FOUND));
}

// The device's version and processor, as the emulator's options set them.
struct DeviceCase {
    const char* name;
    QStringList arguments;
    // Expected values from CeGetVersionEx and CeGetSystemInfo for the device the arguments start.
    DWORD major, minor, build;
    WORD architecture, level;
};

// Combines the RemoteApi fixture with a DeviceCase parameter read through GetParam().
class RemoteApiDevice : public RemoteApi, public ::testing::WithParamInterface<DeviceCase> { };

TEST_P(RemoteApiDevice, VersionAndSystemInformationFollowTheDevice)
{
    const DeviceCase& c = GetParam();
    StartDevice(c.arguments);
    CEOSVERSIONINFO version {};
    // The version record is filled when its size field is 276; the size of 20 set below is
    // refused.
    version.dwOSVersionInfoSize = 276;
    ASSERT_NE(m_rapi.CeGetVersionEx(&version), 0);
    EXPECT_EQ(version.dwMajorVersion, c.major);
    EXPECT_EQ(version.dwMinorVersion, c.minor);
    EXPECT_EQ(version.dwBuildNumber, c.build);
    EXPECT_EQ(version.dwPlatformId, 3u);
    SYSTEM_INFO info {};
    m_rapi.CeGetSystemInfo(&info);
    EXPECT_EQ(info.wProcessorArchitecture, c.architecture);
    EXPECT_EQ(info.wProcessorLevel, c.level);
    version.dwOSVersionInfoSize = 20; // a record of the wrong size is not filled
    EXPECT_EQ(m_rapi.CeGetVersionEx(&version), 0);
    EXPECT_EQ(m_rapi.CeGetLastError(), ERROR_INVALID_PARAMETER);
}

// The second row sets the OS with --os major.minor.build and the processor with --cpu
// architecture:level, as its expected fields show; the default row expects build 1088.
INSTANTIATE_TEST_SUITE_P(Options, RemoteApiDevice,
    ::testing::Values( // without options a Pocket PC with Windows CE 4.21 on ARM level 5
        DeviceCase { "Default", {}, 4, 21, 1088, 5, 5 },
        DeviceCase { "Os5_1_1700Cpu1_4", { "--os", "5.1.1700", "--cpu", "1:4" }, 5, 1, 1700, 1, 4 }),
    [](const ::testing::TestParamInfo<DeviceCase>& c) { return std::string(c.param.name); });

TEST_F(RemoteApi, InvokeAnswersInBothForms)
{
    StartDevice();
    PutModule();
    std::vector<BYTE> out;
    // TestVersion answers 10 bytes, of which the first four UTF-16 units spell the module's
    // version.
    ASSERT_GE(InvokeBuffer(u"TestVersion", out), 0);
    ASSERT_EQ(out.size(), 10u);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(out.data()), 4), u"V2.0");
    // TestEcho answers its input prefixed with echo:.
    ASSERT_GE(InvokeBuffer(u"TestEcho", out, { 'a', 'b' }), 0);
    EXPECT_EQ(std::string(out.begin(), out.end()), "echo:ab");

    IRAPIStream* stream = nullptr;
    // Stream form: no size or buffer pointers, only the stream out-parameter; the module writes a
    // 4-byte length and then that many bytes.
    ASSERT_GE(m_rapi.CeRapiInvoke(kModule, u"TestStream", 0, nullptr, nullptr, nullptr, &stream, 0), 0);
    ASSERT_NE(stream, nullptr);
    std::uint32_t length = 0;
    ULONG read = 0;
    EXPECT_EQ(stream->Read(&length, 4, &read), 0);
    EXPECT_EQ(read, 4u);
    ASSERT_EQ(length, 5u);
    char text[5];
    EXPECT_EQ(stream->Read(text, 5, &read), 0);
    EXPECT_EQ(std::string(text, 5), "hello");
    // After the 9 bytes of length and text, a further read returns nonzero and reports 0 bytes
    // read.
    EXPECT_NE(stream->Read(text, 1, &read), 0); // nothing more
    EXPECT_EQ(read, 0u);
    // Release returns the remaining reference count; 0 means the stream is gone.
    EXPECT_EQ(stream->Release(), 0u);

    // The module is replaced over the link by another build while the device keeps the old one
    // loaded: the old copy answers until every loadable part of the new file is there, then the
    // new one does, and never the old one again (a truncated mapping would crash the device).
    const QByteArray module = ReadFileBytes(EmulatorProcess::TestModuleV2Path());
    // CREATE_ALWAYS over the loaded module truncates its host file while the device still has the
    // old build loaded.
    HANDLE file = m_rapi.CeCreateFile(
        kModule, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    std::vector<std::u16string> answers;
    // Writes the new build in 4096-byte blocks, the last one possibly shorter, and calls
    // TestVersion after each block.
    for (qsizetype at = 0; at < module.size(); at += 4096) {
        DWORD written = 0;
        ASSERT_NE(m_rapi.CeWriteFile(file, module.constData() + at,
                      static_cast<DWORD>(std::min<qsizetype>(4096, module.size() - at)), &written, nullptr),
            0);
        ASSERT_GE(InvokeBuffer(u"TestVersion", out), 0) << "the loaded copy keeps answering meanwhile";
        const std::u16string answer(reinterpret_cast<const char16_t*>(out.data()), 4);
        // After the first block only part of the new build is on the device, so the old copy must
        // still be the one answering.
        if (at == 0) {
            EXPECT_EQ(answer, u"V2.0");
        }
        answers.push_back(answer);
    }
    // u"V2.0" sorts before u"V9.9", so a sorted list means no old answer ever follows a new one.
    EXPECT_TRUE(std::is_sorted(answers.begin(), answers.end())) << "V2.0 answers, then only V9.9";
    m_rapi.CeCloseHandle(file);
    ASSERT_GE(InvokeBuffer(u"TestVersion", out), 0);
    ASSERT_EQ(out.size(), 10u);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(out.data()), 4), u"V9.9");
    // A second export of the new build must also answer.
    ASSERT_GE(InvokeBuffer(u"TestEcho", out, { 'z' }), 0);
    EXPECT_EQ(std::string(out.begin(), out.end()), "echo:z");
}

TEST_F(RemoteApi, FailuresComeBackThroughCeGetLastError)
{
    StartDevice();
    PutModule();
    std::vector<BYTE> out;
    for (const DWORD error : { 87u, 120u, 1064u, 2u }) {
        // The control channel arms a failure with the given error for the named export, and must
        // answer "ok".
        ASSERT_EQ(m_emu.Control("fail TestVersion " + std::to_string(error)), "ok");
        EXPECT_LT(InvokeBuffer(u"TestVersion", out), 0) << error;
        EXPECT_EQ(m_rapi.CeGetLastError(), error);
        // A failed buffer call leaves no output.
        EXPECT_TRUE(out.empty());
    }
    EXPECT_GE(InvokeBuffer(u"TestVersion", out), 0) << "an injected failure fails one call only";

    IRAPIStream* stream = nullptr;
    ASSERT_EQ(m_emu.Control("fail TestStream 87"), "ok");
    // On failure the stream pointer stays null, so there is nothing to Release.
    EXPECT_LT(m_rapi.CeRapiInvoke(kModule, u"TestStream", 0, nullptr, nullptr, nullptr, &stream, 0), 0);
    EXPECT_EQ(stream, nullptr);
    EXPECT_EQ(m_rapi.CeGetLastError(), 87u);

    // An export the module lacks gives ERROR_CALL_NOT_IMPLEMENTED, while TestRefuse's own refusal
    // comes back as ERROR_INVALID_PARAMETER.
    EXPECT_LT(InvokeBuffer(u"NoSuchExport", out), 0);
    EXPECT_EQ(m_rapi.CeGetLastError(), ERROR_CALL_NOT_IMPLEMENTED);
    EXPECT_LT(InvokeBuffer(u"TestRefuse", out), 0);
    EXPECT_EQ(m_rapi.CeGetLastError(), ERROR_INVALID_PARAMETER);
    DWORD size = 0;
    BYTE* buffer = nullptr;
    EXPECT_LT(
        m_rapi.CeRapiInvoke(u"\\Windows\\Missing.dll", u"TestVersion", 0, nullptr, &size, &buffer, nullptr, 0), 0);
    EXPECT_EQ(m_rapi.CeGetLastError(), ERROR_FILE_NOT_FOUND);

    // Half a module (an upload cut short) is never handed to the loader.
    QFile half(m_emu.HostPath("\\Windows\\Half.dll"));
    // The first 6000 bytes of a real module, written straight into the emulator's host folder.
    ASSERT_TRUE(half.open(QIODevice::WriteOnly));
    half.write(ReadFileBytes(EmulatorProcess::TestModulePath()).left(6000));
    half.close();
    EXPECT_LT(m_rapi.CeRapiInvoke(u"\\Windows\\Half.dll", u"TestVersion", 0, nullptr, &size, &buffer, nullptr, 0), 0);
    // The device refuses the short file with ERROR_BAD_EXE_FORMAT.
    EXPECT_EQ(m_rapi.CeGetLastError(), ERROR_BAD_EXE_FORMAT);
    // A status answer that starts with "ok" shows the emulator is still running after the refusal.
    EXPECT_EQ(m_emu.Control("status").rfind("ok", 0), 0u);
}

TEST_F(RemoteApi, SmartphoneRefusesRemoteCalls)
{
    // With --type smartphone the module call is refused with ERROR_ACCESS_DENIED even though the
    // module is on the device.
    StartDevice({ "--type", "smartphone" });
    PutModule();
    std::vector<BYTE> out;
    EXPECT_LT(InvokeBuffer(u"TestVersion", out), 0);
    EXPECT_EQ(m_rapi.CeGetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(RemoteApi, PhoneEditionCallsOnlyModulesWithRemoteCallRights)
{
    StartDevice({ "--phone-edition", "--os", "5.1.1700" });
    PutModule();
    // The phone-edition device has Phone.dll.
    EXPECT_NE(m_rapi.CeGetFileAttributes(u"\\Windows\\Phone.dll"), INVALID_FILE_ATTRIBUTES);
    std::vector<BYTE> out;
    EXPECT_LT(InvokeBuffer(u"TestVersion", out), 0);
    EXPECT_EQ(m_rapi.CeGetLastError(), ERROR_ACCESS_DENIED);
    gd::device::DeviceRegistry registry(m_emu.RegistryPath());
    // Writes remote call rights of value 3 for the module into the device registry file; the next
    // call then succeeds without restarting the device.
    ASSERT_EQ(gd::device::SetRemoteCallRights(registry, "\\Windows\\TestModule.dll", 3), 0u);
    EXPECT_GE(InvokeBuffer(u"TestVersion", out), 0);
    EXPECT_EQ(out.size(), 10u);
}

TEST_F(RemoteApi, StoppedDeviceFailsTheCallWithinItsTimeout)
{
    StartDevice();
    // Freeze stops the emulator, so the request goes unanswered.
    ASSERT_TRUE(m_emu.Freeze());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(m_rapi.CeGetFileAttributes(u"\\Windows"), INVALID_FILE_ATTRIBUTES);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(m_rapi.CeGetLastError(), ERROR_TIMEOUT);
    // The elapsed time must sit near the 1500 ms default call timeout: at least 1400 ms and under
    // 2500 ms.
    EXPECT_LT(elapsed, std::chrono::milliseconds(1500 + 1000));
    EXPECT_GE(elapsed, std::chrono::milliseconds(1400));
    // The session is broken until the next CeRapiInit.
    ASSERT_TRUE(m_emu.Thaw());
    EXPECT_EQ(m_rapi.CeGetFileAttributes(u"\\Windows"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(m_rapi.CeGetLastError(), ERROR_NOT_CONNECTED);
    // A fresh CeRapiInit reconnects to the thawed device and calls work again.
    EXPECT_GE(m_rapi.CeRapiInit(), 0);
    EXPECT_NE(m_rapi.CeGetFileAttributes(u"\\"), INVALID_FILE_ATTRIBUTES);
}

TEST_F(RemoteApi, KilledDeviceFailsTheCallInFlight)
{
    // A 10 s timeout, far longer than the waits below, shows that the call ends because the link
    // dies and not because it times out.
    constexpr std::chrono::milliseconds kCallTimeout { 10000 };
    StartDevice({}, static_cast<int>(kCallTimeout.count()));
    ASSERT_TRUE(m_emu.Freeze());
    // Nothing is pending before the call, so any unread bytes that appear later are this call's
    // request.
    ASSERT_EQ(m_emu.UnreadLinkBytes(), 0u);
    // Runs on another thread because the call blocks until the device answers or the link fails.
    auto call = std::async(std::launch::async, [this] {
        const DWORD attributes = m_rapi.CeGetFileAttributes(u"\\");
        return std::make_pair(attributes, m_rapi.CeGetLastError());
    });
    // The call is in flight once its request sits unread at the frozen device.
    ASSERT_TRUE(WaitUntil([this] { return m_emu.UnreadLinkBytes() > 0; }, kCallTimeout / 2))
        << "the request never reached the device";
    // Killing the emulator closes its end of the link while the request sits unread.
    ASSERT_TRUE(m_emu.Signal(SIGKILL));
    ASSERT_EQ(call.wait_for(kCallTimeout / 2), std::future_status::ready)
        << "the call must end when the link dies, before its timeout";
    const auto [attributes, error] = call.get();
    EXPECT_EQ(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(error, ERROR_CONNECTION_ABORTED);
    // With the emulator dead, a new session cannot start.
    EXPECT_LT(m_rapi.CeRapiInit(), 0);
}

// The sockets this process has open, by their kernel names ("socket:[inode]").
std::set<std::string> OpenSockets()
{
    std::set<std::string> sockets;
    for (const QString& fd : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System | QDir::NoDotAndDotDot)) {
        // readlink does not null-terminate, so the buffer is zeroed and at most size - 1 bytes are
        // read; each fd entry that is a socket reads as socket:[inode].
        char target[64] = {};
        const QByteArray path = QFile::encodeName(QStringLiteral("/proc/self/fd/") + fd);
        if (::readlink(path.constData(), target, sizeof target - 1) > 0
            && std::string_view(target).starts_with("socket:"))
            sockets.insert(target);
    }
    return sockets;
}

// Whether the library file is mapped into this process.
bool IsMapped(const QString& library)
{
    // Matches on the canonical path, so a library path given through a symlink or a relative form
    // still finds its mapping.
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly)
        && maps.readAll().contains(QFile::encodeName(QFileInfo(library).canonicalFilePath()));
}

// The session belongs to the library: a program that unloads the library without
// CeRapiUninit, with the device still there or killed, keeps no connection to it (nor its
// memory, which the leak check of the sanitizer pass sees).
class RemoteApiUnload : public RemoteApi, public ::testing::WithParamInterface<bool> { };

TEST_P(RemoteApiUnload, UnloadingTheLibraryEndsItsSession)
{
    const QString library = EmulatorProcess::RapiLibraryPath();
    if (IsMapped(library)) // a thread of an earlier case in this process holds it
        GTEST_SKIP() << "the library stays loaded in this process; run the case on its own";
    ASSERT_TRUE(m_emu.StartDevice());
    // Sockets open before the library loads are the baseline; those that appear after CeRapiInit
    // belong to the session.
    const std::set<std::string> before = OpenSockets();
    ASSERT_TRUE(m_rapi.Load());
    ASSERT_GE(m_rapi.CeRapiInit(), 0);
    std::vector<std::string> session;
    std::ranges::set_difference(OpenSockets(), before, std::back_inserter(session));
    ASSERT_FALSE(session.empty());
    // The Killed case kills the emulator and waits up to 5000 ms for it to exit before unloading,
    // so the session's peer is already gone.
    if (GetParam()) {
        ASSERT_TRUE(m_emu.Signal(SIGKILL));
        ASSERT_TRUE(m_emu.WaitForExit(5000));
    }
    // Unloads without CeRapiUninit, so the library has to end the session on its own.
    m_rapi.Unload();
    ASSERT_FALSE(IsMapped(library));
    const std::set<std::string> after = OpenSockets();
    for (const std::string& socket : session)
        EXPECT_EQ(after.count(socket), 0u) << socket << " is still open";
}

// Runs the unload check once with the device running and once after it is killed.
INSTANTIATE_TEST_SUITE_P(Device, RemoteApiUnload, ::testing::Values(false, true),
    [](const ::testing::TestParamInfo<bool>& c) { return std::string(c.param ? "Killed" : "Running"); });

// Talks to the emulator directly, the way a broken or hostile peer would.
TEST_F(RemoteApi, DeviceRefusesOversizedTruncatedAndUngreetedFrames)
{
    using namespace gd::activesync;
    StartDevice();
    // Connects straight to the emulator's port and uses the same framing as the library, outside
    // its session.
    const Endpoint endpoint { "127.0.0.1", m_emu.Port() };
    const auto soon = [] { return Clock::now() + std::chrono::seconds(2); };
    Frame reply;

    // A length over the cap: the device drops the link instead of reading (or allocating) it.
    gd::desktop::UniqueFd huge = ConnectTcp(endpoint, soon());
    ASSERT_TRUE(huge.valid());
    // Length bytes F0 FF FF FF give a body far past the cap.
    const std::uint8_t header[kFrameHeaderBytes] = { 0xF0, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 1, 0, 0, 0 };
    ASSERT_EQ(SendAll(huge.get(), header, sizeof header, soon()), IoStatus::Ok);
    EXPECT_EQ(ReceiveFrame(huge.get(), reply, soon()), IoStatus::Closed);

    // Half a frame, then the peer goes away.
    gd::desktop::UniqueFd partial = ConnectTcp(endpoint, soon());
    ASSERT_TRUE(partial.valid());
    // The header claims a body of 0x20 bytes, but only 6 bytes in all are sent before the socket
    // is closed.
    const std::uint8_t half[6] = { 0x20, 0, 0, 0, 1, 0 };
    ASSERT_EQ(SendAll(partial.get(), half, sizeof half, soon()), IoStatus::Ok);
    partial.reset();

    // Anything before the hello is answered with an error and the link is closed.
    gd::desktop::UniqueFd rude = ConnectTcp(endpoint, soon());
    ASSERT_TRUE(rude.valid());
    Frame ping;
    ping.requestId = 3;
    // A GetVersion frame sent before any Hello on this connection.
    ping.op = Op::GetVersion;
    ASSERT_EQ(SendFrame(rude.get(), ping, soon()), IoStatus::Ok);
    ASSERT_EQ(ReceiveFrame(rude.get(), reply, soon()), IoStatus::Ok);
    PayloadReader reader(reply.payload);
    std::uint32_t error = 0;
    // The reply payload starts with the error word.
    ASSERT_TRUE(reader.U32(error));
    EXPECT_EQ(error, ERROR_NOT_CONNECTED);
    EXPECT_EQ(ReceiveFrame(rude.get(), reply, soon()), IoStatus::Closed);

    // A client of another protocol version is refused.
    ping.op = Op::Hello;
    gd::desktop::UniqueFd old = ConnectTcp(endpoint, soon());
    // A Hello payload is a protocol version then a client name string; a version one past
    // kProtocolVersion is refused with ERROR_NOT_SUPPORTED.
    ping.payload = PayloadWriter().U32(kProtocolVersion + 1).Str(u"old").Take();
    ASSERT_EQ(SendFrame(old.get(), ping, soon()), IoStatus::Ok);
    ASSERT_EQ(ReceiveFrame(old.get(), reply, soon()), IoStatus::Ok);
    PayloadReader oldReader(reply.payload);
    ASSERT_TRUE(oldReader.U32(error));
    EXPECT_EQ(error, ERROR_NOT_SUPPORTED);

    // The device is unharmed and still serves the library's session.
    EXPECT_EQ(m_emu.Control("status").rfind("ok", 0), 0u);
    // The library's own session, opened by StartDevice before these connections, still answers.
    EXPECT_NE(m_rapi.CeGetFileAttributes(u"\\"), INVALID_FILE_ATTRIBUTES);
}

TEST_F(RemoteApi, NoDeviceMeansNoSession)
{
    ScopedTestHome home;
    ::setenv("GLIMMERDRIFT_DEVICE", "127.0.0.1:1", 1);
    ASSERT_TRUE(m_rapi.Load());
    EXPECT_LT(m_rapi.CeRapiInit(), 0);
    EXPECT_EQ(m_rapi.CeGetFileAttributes(u"\\"), INVALID_FILE_ATTRIBUTES);
    // Calls after a failed CeRapiInit fail with ERROR_NOT_CONNECTED.
    EXPECT_EQ(m_rapi.CeGetLastError(), ERROR_NOT_CONNECTED);
    ::unsetenv("GLIMMERDRIFT_DEVICE");
}

} // namespace
