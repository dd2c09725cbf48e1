// Device paths stay inside the device root, whatever the desktop sends.

#include "DeviceFileSystem.h"
#include "EmulatorFixture.h"
#include "RAPIDLL.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

#include <set>

namespace {

// Lists every entry under folder recursively, including hidden and system ones, with links listed
// but not followed. The result is a sorted set, so two listings compare directly.
std::set<QString> FilesUnder(const QString& folder)
{
    std::set<QString> files;
    QDirIterator it(
        folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.insert(it.next());
    return files;
}

TEST(DevicePaths, EscapesAreRefusedAndNothingOutsideTheRootIsTouched)
{
    ScopedTestHome home;
    EmulatorProcess emu;
    ASSERT_TRUE(emu.StartDevice());
    CRAPIDLL rapi(EmulatorProcess::RapiLibraryPath());
    ASSERT_TRUE(rapi.Load());
    ASSERT_GE(rapi.CeRapiInit(), 0);

    // A target outside the root, and a link inside the root that points at it.
    const QString outside = home.Root() + "/outside";
    ASSERT_TRUE(QDir().mkpath(outside));
    const QString secret = outside + "/secret.txt";
    QFile f(secret);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("keep");
    f.close();
    // Both links sit inside the device root, yet opening through either of them must still be
    // refused.
    ASSERT_TRUE(QFile::link(outside, emu.HostPath("\\Link")));
    ASSERT_TRUE(QFile::link(secret, emu.HostPath("\\Windows\\FileLink.txt")));
    // A file of the device, which a trailing backslash does not name.
    QFile plain(emu.HostPath("\\Windows\\Plain.txt"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("plain");
    plain.close();
    // This listing is compared after the cases run, to show that none of them created, changed or
    // removed an entry.
    const std::set<QString> before = FilesUnder(home.Root());

    // A backslash and 300 letters make a name longer than the device accepts.
    const std::u16string longName = u"\\" + std::u16string(300, u'a');
    const std::u16string hostPath = secret.toStdU16String();
    // Each case pairs a path with the error that the calls below must leave. Escapes by .., a dot
    // component, host or drive paths and links all give access denied, and an empty path gives
    // path not found. The long name exceeds the range. A control character, an empty component or
    // a trailing backslash is an invalid name, even on an existing file.
    const struct {
        std::u16string path;
        DWORD error;
    } cases[] = {
        { u"\\..\\..\\etc\\passwd", ERROR_ACCESS_DENIED },
        { u"\\Windows\\..\\..\\x", ERROR_ACCESS_DENIED },
        { u"..\\outside\\secret.txt", ERROR_ACCESS_DENIED },
        { u"\\Windows\\.\\x", ERROR_ACCESS_DENIED },
        { hostPath, ERROR_ACCESS_DENIED },
        { u"/etc/passwd", ERROR_ACCESS_DENIED },
        { u"C:\\Windows\\x", ERROR_ACCESS_DENIED },
        { u"\\Link\\secret.txt", ERROR_ACCESS_DENIED },
        { u"\\Windows\\FileLink.txt", ERROR_ACCESS_DENIED },
        { u"", ERROR_PATH_NOT_FOUND },
        { longName, ERROR_FILENAME_EXCED_RANGE },
        { u"\\Windows\\a\x01b", ERROR_INVALID_NAME },
        { u"\\Windows\\\\x", ERROR_INVALID_NAME },
        { u"\\Windows\\Plain.txt\\", ERROR_INVALID_NAME },
        { u"\\Windows\\New.txt\\", ERROR_INVALID_NAME },
    };
    for (const auto& c : cases) {
        // The path is cut to 40 characters so the long name does not flood a failure message.
        const QString shown = QString::fromStdU16String(c.path).left(40);
        HANDLE h = rapi.CeCreateFile(
            c.path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_EQ(h, INVALID_HANDLE_VALUE) << shown.toStdString();
        EXPECT_EQ(rapi.CeGetLastError(), c.error) << shown.toStdString();
        // Attributes and delete use the same path, so reading and removing are refused just as
        // creating is.
        EXPECT_EQ(rapi.CeGetFileAttributes(c.path.c_str()), INVALID_FILE_ATTRIBUTES) << shown.toStdString();
        EXPECT_EQ(rapi.CeDeleteFile(c.path.c_str()), 0) << shown.toStdString();
    }
    EXPECT_EQ(FilesUnder(home.Root()), before);
    EXPECT_EQ(ReadFileBytes(secret), QByteArray("keep"));
    EXPECT_EQ(ReadFileBytes(plain.fileName()), QByteArray("plain"));
}

TEST(DevicePaths, MatchingIgnoresLetterCase)
{
    ScopedTestHome home;
    // The host folders have their own mixed case, which requests written in other cases must still
    // find.
    ASSERT_TRUE(QDir().mkpath(home.Root() + "/dev/Windows/Start Menu"));
    gd::device::DeviceFileSystem files((home.Root() + "/dev").toStdString());
    gd::desktop::UniqueFd fd;
    ASSERT_EQ(files.OpenFile(
                  u"\\WINDOWS\\start menu\\Glimmerdrift.lnk", GENERIC_WRITE, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, fd),
        0u);
    EXPECT_TRUE(QFile::exists(home.Root() + "/dev/Windows/Start Menu/Glimmerdrift.lnk"));
    DWORD attributes = 0;
    EXPECT_EQ(files.GetAttributes(u"\\windows\\START MENU\\glimmerdrift.LNK", attributes), 0u);
    EXPECT_EQ(files.OpenFile(
                  u"\\Windows\\Start Menu\\GLIMMERDRIFT.lnk", GENERIC_WRITE, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, fd),
        ERROR_FILE_EXISTS);
    EXPECT_EQ(files.SetAttributes(
                  u"\\Windows\\Start Menu\\Glimmerdrift.lnk", FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY),
        0u);
    EXPECT_EQ(files.GetAttributes(u"\\Windows\\Start Menu\\Glimmerdrift.lnk", attributes), 0u);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_READONLY);
}

} // namespace
