// Capture file names: the time stamp layout and the "_2", "_3" rule for names already taken.

#include "CaptureFileName.h"
#include "CaptureTargets.h"
#include "FileWrites.h"
#include "PPCConnector.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>

#include <gtest/gtest.h>

TEST(CaptureFileName, StampLayout)
{
    QString path;
    CPPCConnector::MakeCaptureFileName("/x/%1 y", "GD_", ".png", path);
    EXPECT_TRUE(QRegularExpression(R"(^/x/%1 y/GD_\d{8}_\d{6}\.png$)").match(path).hasMatch()) << path.toStdString();
}

TEST(CaptureFileName, TakenNamesGetANumberBeforeTheExtension)
{
    QTemporaryDir dir;
    const QString wanted = dir.path() + "/GD_20070917_143005.png";
    QString error;
    EXPECT_EQ(gd::device::StoreCaptureFile(wanted, "first", true, error), wanted);
    EXPECT_EQ(gd::device::StoreCaptureFile(wanted, "second", false, error), dir.path() + "/GD_20070917_143005_2.png");
    EXPECT_EQ(gd::device::StoreCaptureFile(wanted, "third", true, error), dir.path() + "/GD_20070917_143005_3.png");
    EXPECT_EQ(ReadFileBytes(wanted), "first"); // never replaced
    EXPECT_EQ(ReadFileBytes(dir.path() + "/GD_20070917_143005_2.png"), "second");

    // A link planted under the wanted name is a taken name, never followed.
    const QString linked = dir.path() + "/GD_20070917_150000.png";
    ASSERT_TRUE(QFile::link(dir.path() + "/elsewhere", linked));
    EXPECT_EQ(gd::device::StoreCaptureFile(linked, "x", true, error), dir.path() + "/GD_20070917_150000_2.png");
    EXPECT_FALSE(QFile::exists(dir.path() + "/elsewhere"));
    // Nothing else is left in the folder: no temporary file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 5);
}

TEST(CaptureFileName, TooLongPathIsRefused)
{
    QTemporaryDir dir;
    QString error;
    // Folders of at most 200 characters (one name may hold at most 255 bytes) up to about 60
    // characters short of the limit, whatever the length of the temporary folder.
    const int folderRoom = static_cast<int>(gd::device::kMaxCapturePathChars) - 60;
    QString base = dir.path() + '/';
    ASSERT_LT(base.size(), folderRoom);
    while (base.size() < folderRoom)
        base += QString(std::min<int>(200, folderRoom - static_cast<int>(base.size())), 'f') + '/';
    ASSERT_TRUE(QDir().mkpath(base));
    const QString fits = base + QString(gd::device::kMaxCapturePathChars - base.size() - 4, 'a') + ".png";
    ASSERT_EQ(fits.size(), 519);
    EXPECT_EQ(gd::device::StoreCaptureFile(fits, "x", true, error), fits);
    // Taken, and the "_2" name would pass the limit.
    EXPECT_TRUE(gd::device::StoreCaptureFile(fits, "x", true, error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(gd::device::StoreCaptureFile(fits.left(fits.size() - 4) + "b.png", "x", true, error).isEmpty());
    EXPECT_EQ(QDir(base).entryList(QDir::Files | QDir::Hidden), QStringList { fits.mid(base.size()) });
}

// --output: the screenshot moves from the cache to the file only when the file is complete; a
// disk that fills up under the copy leaves the target as it was and the screenshot in the cache.
TEST(CaptureDelivery, AFailedCopyKeepsTheScreenshotInTheCache)
{
    QTemporaryDir dir;
    const QString cached = dir.path() + "/GD_20070917_143005.png";
    const QString target = dir.path() + "/shot.png";
    QString error;
    ASSERT_EQ(gd::device::StoreCaptureFile(cached, QByteArray(4096, 'p'), false, error), cached);
    {
        const gd::desktop::ScopedFileFault full(gd::desktop::FileStep::Write, ENOSPC, 1024);
        EXPECT_FALSE(gd::device::DeliverCapture(cached, target));
    }
    EXPECT_TRUE(QFile::exists(cached));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { "GD_20070917_143005.png" });

    EXPECT_TRUE(gd::device::DeliverCapture(cached, target));
    EXPECT_FALSE(QFile::exists(cached));
    EXPECT_EQ(QFileInfo(target).size(), 4096);
}
