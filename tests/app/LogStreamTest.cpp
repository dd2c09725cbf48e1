#include "LogStream.h"
#include "FileWrites.h"
#include "TestEnvironment.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <thread>

namespace {

// "<date> <hh:mm:ss> <ms> : " in the C locale.
const QRegularExpression kPrefixed(R"(^\d\d/\d\d/\d\d \d\d:\d\d:\d\d \d{3} : (.*)$)");

class LogStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_oldLocale = std::setlocale(LC_ALL, nullptr);
        std::setlocale(LC_ALL, "C");
        m_path = m_home.Root() + "/Glimmerdrift.log";
    }
    void TearDown() override { std::setlocale(LC_ALL, m_oldLocale.c_str()); }

    void Line(CLogStream& log, std::uint16_t level, const QString& text) { CLogLine(log, level) << text; }
    QByteArray Content(const QString& path) const { return ReadFileBytes(path); }
    QStringList Lines(const QString& path) const
    {
        QStringList lines = QString::fromUtf8(Content(path)).split("\r\n");
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

    ScopedTestHome m_home;
    QString m_path;
    std::string m_oldLocale;
};

TEST_F(LogStreamTest, PrefixShapeAndTextModeLineBreaks)
{
    CLogStream log;
    log.Open(m_path, 3, 1 << 20);
    Line(log, 3, "CResourceHandler::LoadResourceDllFromPath(): load resource DLL:\npath: x result: 0");
    const QByteArray raw = Content(m_path);
    EXPECT_TRUE(raw.endsWith("load resource DLL:\r\npath: x result: 0\r\n")) << raw.toStdString();
    const QStringList lines = Lines(m_path);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(kPrefixed.match(lines[0]).hasMatch()) << lines[0].toStdString();
    EXPECT_EQ(lines[1], QString("path: x result: 0")); // continues without a prefix
}

TEST_F(LogStreamTest, LevelFilter)
{
    struct Case {
        std::uint16_t configured;
        std::vector<std::uint16_t> written;
    };
    const Case cases[] = { { 0, { 0 } }, { 1, { 0, 1 } }, { 2, { 0, 1 } }, { 3, { 0, 1, 3 } } };
    for (const Case& c : cases) {
        QFile::remove(m_path);
        CLogStream log;
        log.Open(m_path, c.configured, 1 << 20);
        EXPECT_TRUE(QFile::exists(m_path)); // created even when nothing will be written
        for (std::uint16_t level : { 0, 1, 3 })
            Line(log, level, QString("level %1").arg(level));
        log.Close();
        QStringList texts;
        for (const QString& l : Lines(m_path))
            texts << kPrefixed.match(l).captured(1);
        QStringList expected;
        for (std::uint16_t level : c.written)
            expected << QString("level %1").arg(level);
        EXPECT_EQ(texts, expected) << "configured " << c.configured;
    }
}

TEST_F(LogStreamTest, FilteredLineLeavesNoTraceNotEvenItsPrefix)
{
    CLogStream log;
    log.Open(m_path, 1, 1 << 20);
    log.SetLineLevel(3);
    log << LogPrefix << "hidden " << std::uint32_t { 7 };
    log.EndLine();
    log.SetLineLevel(1);
    log << LogPrefix << "shown";
    log.EndLine();
    const QStringList lines = Lines(m_path);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(kPrefixed.match(lines[0]).captured(1), QString("shown"));
}

TEST_F(LogStreamTest, NumbersAndReplacementCharacter)
{
    CLogStream log;
    log.Open(m_path, 1, 1 << 20);
    CLogLine(log, 1) << "u32 " << std::uint32_t { 4294967295u } << " i64 " << std::int64_t { -5 } << " wide "
                     << QString::fromUtf8("Gr\xc3\xbc\xc3\x9f \xe2\x82\xac");
    EXPECT_EQ(kPrefixed.match(Lines(m_path).value(0)).captured(1), QString("u32 4294967295 i64 -5 wide Gr?? ?"));
}

TEST_F(LogStreamTest, RollsOverPastTheLimit)
{
    CLogStream log;
    log.Open(m_path, 1, 200);
    int lines = 0;
    while (!QFile::exists(CLogStream::BackupName(m_path)) && lines < 100)
        Line(log, 1, QString("line %1").arg(lines++));
    ASSERT_TRUE(QFile::exists(m_path + "_1"));
    EXPECT_GT(Content(m_path + "_1").size(), 200);
    EXPECT_TRUE(Content(m_path).isEmpty()); // a new, empty log receives the next line
    Line(log, 1, "next");
    EXPECT_EQ(Lines(m_path).size(), 1);
    // A second roll-over replaces the older backup.
    while (!Lines(m_path).isEmpty() && lines < 200)
        Line(log, 1, QString("line %1").arg(lines++));
    EXPECT_TRUE(Content(m_path + "_1").contains("next"));
}

// A roll-over that fails, at the rename of the full log or at the making of the new one,
// keeps every line in the old file, which keeps its name; the next line tries again.
TEST_F(LogStreamTest, AFailedRollOverKeepsLoggingIntoTheOldFile)
{
    using gd::desktop::FileStep;
    for (const FileStep step : { FileStep::Rename, FileStep::Create }) {
        QFile::remove(m_path);
        QFile::remove(CLogStream::BackupName(m_path));
        CLogStream log;
        log.Open(m_path, 1, 0); // every line rolls over
        {
            const gd::desktop::ScopedFileFault fault(step, ENOSPC);
            for (int i = 0; i < 10; ++i)
                Line(log, 1, QString("kept %1").arg(i));
            EXPECT_EQ(fault.Hits(), 10);
        }
        EXPECT_FALSE(QFile::exists(CLogStream::BackupName(m_path)));
        const QStringList lines = Lines(m_path);
        ASSERT_EQ(lines.size(), 10);
        EXPECT_EQ(kPrefixed.match(lines.last()).captured(1), "kept 9");
        Line(log, 1, "rolled");
        EXPECT_TRUE(Content(CLogStream::BackupName(m_path)).contains("kept 9"));
        EXPECT_TRUE(Content(CLogStream::BackupName(m_path)).contains("rolled"));
        EXPECT_EQ(Lines(m_path).size(), 0);
    }
}

TEST_F(LogStreamTest, LimitZeroRollsEveryLineAndTopBitNeverRolls)
{
    {
        CLogStream log;
        log.Open(m_path, 1, 0);
        Line(log, 1, "first");
        Line(log, 1, "second");
        EXPECT_TRUE(Content(m_path).isEmpty());
        const QStringList backup = Lines(m_path + "_1");
        ASSERT_EQ(backup.size(), 1);
        EXPECT_EQ(kPrefixed.match(backup[0]).captured(1), QString("second"));
    }
    QFile::remove(m_path);
    QFile::remove(m_path + "_1");
    {
        CLogStream log;
        log.Open(m_path, 1, static_cast<std::int32_t>(0x80000000u));
        for (int i = 0; i < 50; ++i)
            Line(log, 1, "never rolled");
        EXPECT_FALSE(QFile::exists(m_path + "_1"));
        EXPECT_EQ(Lines(m_path).size(), 50);
    }
}

TEST_F(LogStreamTest, BlockLinesSkipTheSizeCheck)
{
    CLogStream log;
    log.Open(m_path, 3, 0);
    log.SetLineLevel(3);
    log << "block line";
    log.EndBlockLine();
    EXPECT_FALSE(QFile::exists(m_path + "_1"));
    EXPECT_EQ(Content(m_path), QByteArray("block line\r\n"));
}

TEST_F(LogStreamTest, ThreadsNeverTearLines)
{
    CLogStream log;
    log.Open(m_path, 3, -1);
    auto writer = [&log](char tag, std::uint16_t level) {
        for (int i = 0; i < 10000; ++i)
            CLogLine(log, level) << tag << "-" << std::uint32_t(i) << "-"
                                 << std::string_view("payload payload payload");
    };
    std::thread a(writer, 'a', 1);
    std::thread b(writer, 'b', 3);
    a.join();
    b.join();
    const QStringList lines = Lines(m_path);
    ASSERT_EQ(lines.size(), 20000);
    const QRegularExpression whole(R"(^[ab]-\d+-payload payload payload$)");
    int torn = 0;
    for (const QString& l : lines)
        torn += !whole.match(kPrefixed.match(l).captured(1)).hasMatch();
    EXPECT_EQ(torn, 0);
}

TEST_F(LogStreamTest, OutputBeforeOpenOrIntoABadFolderIsDropped)
{
    CLogStream log;
    Line(log, 0, "before open"); // no file yet: lost, no crash
    log.Open(m_home.Root() + "/no/such/folder/x.log", 3, 100);
    Line(log, 0, "into nowhere");
    log.Open(m_path, 3, 100);
    Line(log, 0, "kept");
    EXPECT_EQ(Lines(m_path).size(), 1);
}

} // namespace
