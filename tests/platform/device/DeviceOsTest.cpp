// The device OS subset, used the way device code uses it: inside a module the emulator loads,
// and as a device program (this test process, pointed at the emulator).

#include "DeviceOS.h"
#include "DeviceConfiguration.h"
#include "EmulatorFixture.h"
#include "RAPIDLL.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(DeviceOs, ModuleGrabsExactlyTheFrameOnTheScreen)
{
    ScopedTestHome home;
    EmulatorProcess emu;
    // The screen size is set here, so the capture can be checked against a known 100x60 and, after
    // rotating, against 60x100.
    ASSERT_TRUE(emu.StartDevice({ "--screen", "100x60" }));
    ASSERT_TRUE(emu.PutFile(EmulatorProcess::TestModulePath(), "\\Windows\\TestModule.dll"));
    CRAPIDLL rapi(EmulatorProcess::RapiLibraryPath());
    ASSERT_TRUE(rapi.Load());
    ASSERT_GE(rapi.CeRapiInit(), 0);
    // The emulator's own dump, taken after the freeze, is the reference that the module's capture
    // must match pixel for pixel.
    ASSERT_EQ(emu.Control("freeze on"), "ok");
    const QString dump = home.Root() + "/frame.png";
    ASSERT_EQ(emu.Control("dump " + dump.toStdString()), "ok");
    const QImage expected = QImage(dump).convertToFormat(QImage::Format_RGB32);

    DWORD size = 0;
    BYTE* out = nullptr;
    // TestCapture hands back its result in a buffer that the call allocates, and the test releases
    // it with LocalFree.
    ASSERT_GE(rapi.CeRapiInvoke(u"\\Windows\\TestModule.dll", u"TestCapture", 0, nullptr, &size, &out, nullptr, 0), 0);
    std::int32_t width = 0;
    std::int32_t height = 0;
    ASSERT_GE(size, 8u);
    std::memcpy(&width, out, 4);
    std::memcpy(&height, out + 4, 4);
    ASSERT_EQ(QSize(width, height), expected.size());
    // The pixels follow an 8-byte header holding width and height as 32-bit integers. Each pixel
    // is three bytes in blue, green, red order, and every row is padded to a multiple of 4 bytes.
    // A width of 1 needs (3 + 3) / 4 * 4 = 4 bytes, while 100 pixels fill exactly 300, so 100x60
    // totals 8 + 300 * 60 = 18008.
    const int stride = (width * 3 + 3) / 4 * 4;
    ASSERT_EQ(size, 8u + static_cast<DWORD>(stride * height));
    int differences = 0;
    for (int y = 0; y < height; ++y) {
        const BYTE* row = out + 8 + static_cast<std::ptrdiff_t>(stride) * (height - 1 - y); // bottom-up
        for (int x = 0; x < width; ++x) {
            const QRgb px = expected.pixel(x, y);
            // Each pixel counts once, however many of its channels differ.
            differences += row[3 * x] != qBlue(px) || row[3 * x + 1] != qGreen(px) || row[3 * x + 2] != qRed(px);
        }
    }
    EXPECT_EQ(differences, 0);
    LocalFree(out);

    // After a rotation the module sees the new size.
    ASSERT_EQ(emu.Control("rotate"), "ok");
    ASSERT_GE(rapi.CeRapiInvoke(u"\\Windows\\TestModule.dll", u"TestCapture", 0, nullptr, &size, &out, nullptr, 0), 0);
    std::memcpy(&width, out, 4);
    std::memcpy(&height, out + 4, 4);
    // Only the header of the second capture is checked, for the rotated size.
    EXPECT_EQ(QSize(width, height), QSize(60, 100));
    LocalFree(out);
}

// Each test of this fixture runs as a device program: SetUp starts an emulator and sends this
// process's device OS calls to it. m_home is declared first, so it is built before the emulator
// and destroyed after it.
class DeviceProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_emu.Start());
        m_emu.UseAsDeviceOs();
    }
    ScopedTestHome m_home;
    EmulatorProcess m_emu;
};

TEST_F(DeviceProgram, FilesRegistryAndConfiguration)
{
    // Started with no screen option, the device reports 240 by 320.
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 240);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 320);
    EXPECT_EQ(CreateDirectoryW(u"\\Windows", nullptr), 0) << "the device has its Windows folder";
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    ASSERT_NE(CreateDirectoryW(u"\\Windows\\Glimmerdrift", nullptr), 0);
    EXPECT_TRUE(QFileInfo(m_emu.HostPath("\\Windows\\Glimmerdrift")).isDir());
    // Device paths match regardless of case, so the lower-case windows\log.txt lands in the
    // existing Windows folder on the host.
    HANDLE file
        = CreateFileW(u"\\windows\\log.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    EXPECT_NE(WriteFile(file, "line\r\n", 6, &written, nullptr), 0);
    EXPECT_NE(CloseHandle(file), 0);
    EXPECT_EQ(CloseHandle(file), 0) << "a closed handle is gone";
    EXPECT_EQ(ReadFileBytes(m_emu.HostPath("\\Windows\\log.txt")), QByteArray("line\r\n"));
    EXPECT_NE(SetFileAttributesW(u"\\Windows\\log.txt", FILE_ATTRIBUTE_SYSTEM), 0);
    // Climbing above the device root is refused with access denied, not treated as a missing file.
    EXPECT_EQ(GetFileAttributesW(u"\\..\\x"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

    HKEY key = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExW(
                  HKEY_CURRENT_USER, u"Software\\ZELT\\Glimmerdrift", 0, nullptr, 0, 0, nullptr, &key, &disposition),
        0);
    EXPECT_EQ(disposition, 1u);
    const char16_t version[] = u"2.0";
    // sizeof version is 8 bytes, the three characters plus the terminator. The stored value
    // therefore ends in a null, so the zeroed read-back buffer can be read as a terminated string.
    ASSERT_EQ(RegSetValueExW(key, u"Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(version), sizeof version), 0);
    BYTE buffer[16] = {};
    DWORD size = sizeof buffer;
    EXPECT_EQ(RegQueryValueExW(key, u"Version", nullptr, nullptr, buffer, &size), 0);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(buffer)), u"2.0");
    EXPECT_EQ(RegCloseKey(key), 0);

    const char16_t* document = uR"(<wap-provisioningdoc><characteristic type="Metabase">
        <characteristic type="RAPI\Windows\PPCCapture.dll\*"><parm name="rw-access" value="3"/>
        <parm name="access-role" value="152"/></characteristic></characteristic></wap-provisioningdoc>)";
    LPWSTR answer = nullptr;
    // Applying the Metabase characteristic writes into the emulator's registry file, which
    // DeviceRegistry reads to confirm that the module has remote call rights. The nocharacteristic
    // document then takes those rights away again.
    ASSERT_EQ(DMProcessConfigXML(document, CFGFLAG_PROCESS, &answer), S_OK);
    EXPECT_NE(answer, nullptr);
    LocalFree(answer);
    gd::device::DeviceRegistry registry(m_emu.RegistryPath());
    EXPECT_TRUE(gd::device::ModuleHasRemoteCallRights(registry, "\\Windows\\PPCCapture.dll"));
    ASSERT_EQ(DMProcessConfigXML(uR"(<wap-provisioningdoc><characteristic type="Metabase">
        <nocharacteristic type="RAPI\Windows\PPCCapture.dll\*"/></characteristic></wap-provisioningdoc>)",
                  CFGFLAG_PROCESS, nullptr),
        S_OK);
    EXPECT_FALSE(gd::device::ModuleHasRemoteCallRights(registry, "\\Windows\\PPCCapture.dll"));
    // Malformed XML gives a negative result, and a null answer pointer is accepted in these calls.
    EXPECT_LT(DMProcessConfigXML(u"<broken", CFGFLAG_PROCESS, nullptr), 0);
}

TEST_F(DeviceProgram, SystemEventsSetNamedEvents)
{
    // The event is auto-reset and starts unset. The waits below check that only the matching
    // emulator event sets it, and that a single successful wait resets it.
    HANDLE syncEnd = CreateEventW(nullptr, FALSE, FALSE, u"SYNC_END");
    ASSERT_NE(syncEnd, nullptr);
    ASSERT_NE(CeRunAppAtEvent(u"\\\\.\\Notifications\\NamedEvents\\SYNC_END", NOTIFICATION_EVENT_SYNC_END), 0);
    EXPECT_EQ(WaitForSingleObject(syncEnd, 100), WAIT_TIMEOUT);
    ASSERT_EQ(m_emu.Control("event NET_DISCONNECTED"), "ok");
    EXPECT_EQ(WaitForSingleObject(syncEnd, 200), WAIT_TIMEOUT) << "another system event";
    ASSERT_EQ(m_emu.Control("event SYNC_END"), "ok");
    EXPECT_EQ(WaitForSingleObject(syncEnd, static_cast<DWORD>(kConditionBound.count())), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(syncEnd, 50), WAIT_TIMEOUT) << "auto-reset";
    CloseHandle(syncEnd);
}

TEST_F(DeviceProgram, ProcessSnapshotWindowsAndPeer)
{
    // The snapshot is walked with Process32FirstW and Process32NextW until they return FALSE, and
    // it must list repllog.exe among the device processes.
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    ASSERT_NE(snapshot, INVALID_HANDLE_VALUE);
    PROCESSENTRY32W entry {};
    entry.dwSize = sizeof entry;
    bool found = false;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        found |= std::u16string(entry.szExeFile) == u"repllog.exe";
    EXPECT_TRUE(found);
    CloseToolhelp32Snapshot(snapshot);

    // No window of this class exists beforehand, so the later FindWindowW result can only be the
    // window created here.
    EXPECT_EQ(FindWindowW(u"GlimmerdriftSP", nullptr), nullptr);
    WNDCLASSW windowClass {};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.lpszClassName = u"GlimmerdriftSP";
    ASSERT_NE(RegisterClassW(&windowClass), 0);
    HWND window = CreateWindowW(u"GlimmerdriftSP", u"GlimmerdriftSP", 0, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
        CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(FindWindowW(u"GlimmerdriftSP", nullptr), window);
    // Another process (here the control channel) posts the quit message to it.
    const std::string found2 = m_emu.Control("window find GlimmerdriftSP -");
    // The control channel answers ok followed by a value; rfind at position 0 checks the prefix,
    // and substr(3) passes the value back in the post command.
    ASSERT_EQ(found2.rfind("ok ", 0), 0u);
    ASSERT_EQ(m_emu.Control("window post " + found2.substr(3) + " 18"), "ok");
    MSG message {};
    // The message posted from outside ends the loop: GetMessageW returns FALSE and leaves WM_QUIT
    // in message.
    EXPECT_EQ(GetMessageW(&message, nullptr, 0, 0), FALSE);
    EXPECT_EQ(message.message, WM_QUIT);

    addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* peer = nullptr;
    // PPP_PEER resolves to address 0x7F000001 with the requested port 5432. Both are stored in
    // network byte order, which ntohl and ntohs convert back, and the result is released with
    // freeaddrinfo.
    ASSERT_EQ(DeviceGetAddrInfo("PPP_PEER", "5432", &hints, &peer), 0);
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(peer->ai_addr);
    EXPECT_EQ(ntohl(v4->sin_addr.s_addr), 0x7F000001u);
    EXPECT_EQ(ntohs(v4->sin_port), 5432);
    freeaddrinfo(peer);
}

// Device code starts programs through the emulator ("start" on its control channel), which
// runs them as it runs programs the desktop starts: the command line is their one argument.
TEST_F(DeviceProgram, StartsProgramsThroughTheEmulator)
{
    const auto put = [&](const QString& devicePath, bool executable) {
        QFile program(m_emu.HostPath(devicePath));
        ASSERT_TRUE(program.open(QIODevice::WriteOnly));
        // The script writes its first argument to out.txt in the device root, then sleeps so that
        // the process is still running when ps is asked.
        program.write("#!/bin/sh\nprintf '%s' \"$1\" > \"$GLIMMERDRIFT_DEVICE_ROOT/out.txt\"\nexec sleep 30\n");
        program.close();
        // Only Hello.exe gets the owner execute bit. Plain.exe holds the same text without the bit
        // and must be refused as a bad executable.
        if (executable)
            program.setPermissions(program.permissions() | QFile::ExeOwner);
    };
    put(QStringLiteral("\\Windows\\Hello.exe"), true);
    put(QStringLiteral("\\Windows\\Plain.exe"), false);

    PROCESS_INFORMATION info {};
    // The lower-case path still finds Hello.exe, and the command line reaches the script as one
    // argument, space included.
    ASSERT_TRUE(CreateProcessW(
        u"\\windows\\hello.exe", u"-stop 100%", nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &info));
    EXPECT_NE(info.dwProcessId, 0u);
    EXPECT_EQ(info.dwThreadId, info.dwProcessId);
    EXPECT_EQ(info.hProcess, nullptr);
    // The program writes its line in one go; an empty file is one it has not written yet.
    EXPECT_TRUE(WaitUntil([&] { return !ReadFileBytes(m_emu.HostPath("\\out.txt")).isEmpty(); }));
    EXPECT_EQ(ReadFileBytes(m_emu.HostPath("\\out.txt")), QByteArray("-stop 100%"));
    // ps lists the started program by its id and its real file name.
    EXPECT_NE(m_emu.Control("ps").find(std::to_string(info.dwProcessId) + ":Hello.exe"), std::string::npos);

    for (const auto& [program, error] : { std::pair<LPCWSTR, DWORD> { u"\\Windows\\Missing.exe", ERROR_FILE_NOT_FOUND },
             { u"\\Windows\\Plain.exe", ERROR_BAD_EXE_FORMAT }, { u"", ERROR_INVALID_PARAMETER },
             { nullptr, ERROR_INVALID_PARAMETER } }) {
        // The error is cleared first, so each expected error comes from this call.
        SetLastError(0);
        EXPECT_FALSE(CreateProcessW(program, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, nullptr));
        EXPECT_EQ(GetLastError(), error);
    }
    // Pointing the control variable at a path where no emulator listens makes starting a program
    // fail with ERROR_NOT_CONNECTED.
    m_home.Set("GLIMMERDRIFT_DEVICE_CONTROL", m_emu.Root() + "/no-emulator");
    EXPECT_FALSE(CreateProcessW(
        u"\\Windows\\Hello.exe", nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_NOT_CONNECTED);
}

} // namespace
