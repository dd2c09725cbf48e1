// A hive file against what a user's folder may hold instead of a good hive: something that is
// no regular file, a huge file, bytes that are not UTF-8.

#include "HiveFile.h"
#include "Diagnostics.h"
#include "FileWrites.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace gd::desktop;

namespace {

const QString kKey = "HKEY_CURRENT_USER\\Software\\ZELT";
const QByteArray kHeader = "Windows Registry Editor Version 5.00\r\n\r\n";

// The lines the platform hands to the program's log, while a test lives.
std::vector<QString> g_diagnostics;

class HiveFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_diagnostics.clear();
        SetDiagnosticSink([](int, const QString& text) { g_diagnostics.push_back(text); });
    }
    void TearDown() override { SetDiagnosticSink(nullptr); }
    bool Reported(const QString& text) const
    {
        return std::any_of(
            g_diagnostics.begin(), g_diagnostics.end(), [&](const QString& line) { return line.contains(text); });
    }

    QString UserHive() const { return m_home.RegistryFolder() + "/user.reg"; }
    QStringList BrokenHives() const { return QDir(m_home.RegistryFolder()).entryList({ "user.reg.broken-*" }); }

    ScopedTestHome m_home;
};

// A named pipe at the hive's name must not block the program: opening one for reading waits
// for a writer. Should the load block all the same, the test opens the pipe for writing,
// which lets it end, and fails.
TEST_F(HiveFileTest, APipeIsRefusedWithoutWaiting)
{
    ASSERT_EQ(::mkfifo(QFile::encodeName(UserHive()).constData(), 0600), 0);
    HiveFile file(UserHive());
    auto load = std::async(std::launch::async, [&file] {
        RegHive hive;
        return file.Load(hive);
    });
    const bool blocked = load.wait_for(std::chrono::seconds(10)) != std::future_status::ready;
    if (blocked) {
        const int writer = ::open(QFile::encodeName(UserHive()).constData(), O_WRONLY | O_NONBLOCK);
        ::close(writer);
    }
    EXPECT_FALSE(blocked);
    EXPECT_NE(load.get(), 0);
    EXPECT_TRUE(Reported("is not a regular file"));
    // A writer refuses it as well, and leaves it where it is.
    EXPECT_NE(file.Update([](RegHive& h) { h.SetValue(kKey, RegValue::FromDword("n", 1)); }), 0);
    struct stat st { };
    ASSERT_EQ(::lstat(QFile::encodeName(UserHive()).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A hive is a few kilobytes; a file far larger is not read into memory.
TEST_F(HiveFileTest, AHugeFileIsNotRead)
{
    QFile huge(UserHive());
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    huge.write(kHeader);
    ASSERT_TRUE(huge.resize(HiveFile::kMaxFileBytes + 1)); // sparse: no disk space needed
    huge.close();
    RegHive hive;
    EXPECT_EQ(HiveFile(UserHive()).Load(hive), EFBIG);
    EXPECT_TRUE(Reported("is larger than"));
}

// Bytes that are not UTF-8 make the hive unreadable like any other damage: the next writer
// keeps the file aside, byte for byte, instead of writing it back with replacement characters.
TEST_F(HiveFileTest, BytesThatAreNotUtf8AreKeptAside)
{
    const QByteArray text = kHeader + "[HKEY_CURRENT_USER\\Software\\ZELT]\r\n\"name\"=\"Andr\xe9\"\r\n";
    m_home.WriteHive("user.reg", text);
    HiveFile file(UserHive());
    RegHive hive;
    EXPECT_EQ(file.Load(hive), EBADMSG);
    EXPECT_EQ(file.Update([](RegHive& h) { h.SetValue(kKey, RegValue::FromDword("n", 1)); }), 0);
    const QStringList aside = BrokenHives();
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(ReadFileBytes(m_home.RegistryFolder() + '/' + aside[0]), text);
    EXPECT_TRUE(Reported("it is kept as " + m_home.RegistryFolder() + '/' + aside[0]));
}

// A writer failing at any step (a full disk while writing, a failed sync, close or rename,
// no room for the temporary file) reports the errno, leaves the previous hive as it was and
// no temporary file, and says what failed in the log.
TEST_F(HiveFileTest, AWriterFailingAtAnyStepLeavesThePreviousHive)
{
    struct Case {
        const char* name;
        FileStep step;
        int error;
    };
    const Case cases[] = {
        { "write", FileStep::Write, ENOSPC },
        { "sync", FileStep::Sync, EIO },
        { "close", FileStep::Close, EIO },
        { "rename", FileStep::Rename, EXDEV },
        { "create", FileStep::Create, EDQUOT },
    };
    HiveFile file(UserHive());
    ASSERT_EQ(file.Update([](RegHive& h) { h.SetValue(kKey, RegValue::FromString("kept", "the previous hive")); }), 0);
    const QByteArray before = ReadFileBytes(UserHive());
    for (const Case& c : cases) {
        g_diagnostics.clear();
        {
            const ScopedFileFault fault(c.step, c.error, 20);
            EXPECT_EQ(file.Update([](RegHive& h) { h.SetValue(kKey, RegValue::FromString("new", QString(500, 'n'))); }),
                c.error)
                << c.name;
            EXPECT_EQ(fault.Hits(), 1) << c.name;
        }
        EXPECT_EQ(ReadFileBytes(UserHive()), before) << c.name;
        EXPECT_EQ(QDir(m_home.RegistryFolder()).entryList(QDir::Files | QDir::Hidden),
            (QStringList { "user.reg", "user.reg.lock" }))
            << c.name;
        EXPECT_TRUE(Reported(QStringLiteral("Failed to write the registry hive %1: %2: %3")
                                 .arg(UserHive(), c.name, QString::fromLocal8Bit(std::strerror(c.error)))))
            << c.name;
    }
    EXPECT_EQ(file.Update([](RegHive& h) { h.SetValue(kKey, RegValue::FromDword("n", 1)); }), 0);
}

} // namespace
