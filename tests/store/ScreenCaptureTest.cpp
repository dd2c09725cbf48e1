// The capture item on real files: load, save a copy, rename, trash, creation time, drag data,
// the budget of decoded pictures.
#include "ScreenCapture.h"
#include "DeleteQuestion.h"
#include "FileWrites.h"
#include "GlimmerdriftDoc.h"
#include "LogStream.h"
#include "PictureBudget.h"
#include "RegistrySettings.h"
#include "StoreTestSupport.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QPainter>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

namespace {

class ScreenCaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(Cache()));
        theSettings.SetString(SettingId::CaptureCache, Cache());
    }
    QString Cache() const { return home.Root() + "/cache"; }
    // A capture file in the cache, written from a device BMP as a real capture is.
    QString WriteCapture(const QString& name, int width = 24, int height = 32) const
    {
        const QByteArray bmp = DeviceBmp(width, height);
        const QString path = Cache() + '/' + name;
        EXPECT_TRUE(CScreenCapture::WriteToFile(path, bmp.constData(), static_cast<std::size_t>(bmp.size())));
        return path;
    }

    ScopedTestHome home;
    ScopedEnglishStrings strings;
};

class FixedAnswer : public IDeleteQuestion {
public:
    explicit FixedAnswer(bool answer)
        : m_answer(answer)
    {
    }
    bool ConfirmMoveToTrash(const QString& path) override
    {
        asked = path;
        return m_answer;
    }
    QString asked;

private:
    bool m_answer;
};

TEST_F(ScreenCaptureTest, LoadsByNameThenByContent)
{
    WriteCapture("GD_20080412_093015.png");
    const CScreenCapture item(Cache(), "GD_20080412_093015.png");
    EXPECT_EQ(item.GetName(), "GD_20080412_093015.png");
    EXPECT_EQ(item.GetFolder(), Cache());
    EXPECT_EQ(item.GetPath(), Cache() + "/GD_20080412_093015.png");
    EXPECT_EQ(item.GetFormat(), CScreenCapture::FormatPng);
    EXPECT_EQ(item.GetWidth(), 24);
    EXPECT_EQ(item.GetHeight(), 32);

    // A PNG named .bmp, and one named .tif (no coder for the name): recognised by content.
    QFile::copy(Cache() + "/GD_20080412_093015.png", Cache() + "/wrong.bmp");
    QFile::copy(Cache() + "/GD_20080412_093015.png", Cache() + "/other.tif");
    for (const char* name : { "wrong.bmp", "other.tif" }) {
        const CScreenCapture other(Cache(), name);
        EXPECT_EQ(other.GetWidth(), 24) << name;
    }
    EXPECT_EQ(CScreenCapture(Cache(), "wrong.bmp").GetFormat(), CScreenCapture::FormatBmp);
}

// A picture handed over with the path stands for the file: the item is what Load(path) makes of
// it but for the picture, and the file is not read (the picture here is not the file's). An
// empty picture loads the file.
TEST_F(ScreenCaptureTest, LoadWithADecodedPictureSetsWhatLoadSets)
{
    const QString path = WriteCapture("GD_20080412_093015.png");
    CScreenCapture loaded;
    loaded.Load(path);
    QImage handed(5, 6, QImage::Format_RGB32);
    handed.fill(qRgb(1, 2, 3));
    CScreenCapture adopted;
    adopted.Load(path, gd::codec::Picture(handed));
    CScreenCapture fallback;
    fallback.Load(path, gd::codec::Picture());

    for (const CScreenCapture* item : { &adopted, &fallback }) {
        EXPECT_EQ(item->GetPath(), loaded.GetPath());
        EXPECT_EQ(item->GetName(), loaded.GetName());
        EXPECT_EQ(item->GetFolder(), loaded.GetFolder());
        EXPECT_EQ(item->GetFormat(), CScreenCapture::FormatPng);
        EXPECT_EQ(CScreenCapture::CompareByTime(item, &loaded), 0);
        CScreenCapture::FileTime time;
        EXPECT_TRUE(item->GetCreationTime(time));
    }
    EXPECT_EQ(adopted.GetPicture()->Image(), handed);
    EXPECT_EQ(fallback.GetPicture()->Image(), loaded.GetPicture()->Image());
    EXPECT_EQ(fallback.GetWidth(), 24);
}

TEST_F(ScreenCaptureTest, NotAPictureHasNoSizeBitmapOrDrag)
{
    WriteBytes(Cache() + "/notes.png", "just some text, not a picture");
    const CScreenCapture item(Cache(), "notes.png");
    EXPECT_EQ(item.GetWidth(), 0);
    EXPECT_EQ(item.GetHeight(), 0);
    EXPECT_TRUE(item.CopyToDib().isEmpty());
    EXPECT_EQ(item.MakeDragData(), nullptr);
    EXPECT_FALSE(item.SaveAs(Cache() + "/copy.png"));
    QImage target(4, 4, QImage::Format_RGB32);
    target.fill(Qt::white);
    {
        QPainter painter(&target);
        item.Draw(painter, target.rect());
    }
    EXPECT_EQ(target.pixel(1, 1), qRgb(255, 255, 255));

    const CScreenCapture missing(Cache(), "gone.png");
    EXPECT_EQ(missing.GetWidth(), 0);
    const CScreenCapture empty;
    EXPECT_EQ(empty.GetWidth(), 0);
    EXPECT_TRUE(empty.CopyToDib().isEmpty());
}

TEST_F(ScreenCaptureTest, DragDataOffersFileAndBitmap)
{
    const QString path = WriteCapture("GD_20080412_093015.png");
    const CScreenCapture item(Cache(), "GD_20080412_093015.png");
    const std::unique_ptr<QMimeData> data = item.MakeDragData();
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->urls().size(), 1);
    EXPECT_EQ(data->urls().front(), QUrl::fromLocalFile(path));
    // image/bmp is a whole BMP file, as receivers on the desktop read it: the file header
    // before the packed bitmap that the clipboard's bitmap format holds.
    const QByteArray bmp = data->data("image/bmp");
    EXPECT_EQ(item.CopyToDib().size(), 40 + 24 * 3 * 32);
    EXPECT_EQ(bmp.size(), 14 + item.CopyToDib().size());
    EXPECT_TRUE(bmp.startsWith("BM"));
    EXPECT_EQ(bmp.mid(14), item.CopyToDib());
    const QString file = home.Root() + "/dropped.bmp";
    ASSERT_TRUE(WriteBytes(file, bmp));
    if (const QString verdict = IndependentCheck(file); verdict != "skip") {
        EXPECT_EQ(verdict, "bmp 24 32 24");
    }
    QImage back;
    ASSERT_TRUE(back.loadFromData(bmp, "BMP"));
    EXPECT_EQ(back.size(), QSize(24, 32));
    EXPECT_TRUE(data->hasImage());
}

TEST_F(ScreenCaptureTest, SaveAsGifWritesEightBitsAndKeepsTheItemsPicture)
{
    WriteCapture("GD_20080412_093015.png", 64, 48);
    const CScreenCapture item(Cache(), "GD_20080412_093015.png");
    const QImage before = item.GetPicture()->Image();
    ASSERT_EQ(item.GetPicture()->BitsPerPixel(), 24);

    const QString gif = home.Root() + "/copy.gif";
    ASSERT_TRUE(item.SaveAs(gif));
    const QString verdict = IndependentCheck(gif);
    const bool checkedIndependently = verdict != "skip";
    if (checkedIndependently) {
        EXPECT_EQ(verdict, "gif 64 48 8");
    }
    const QImage back(gif); // Qt's own GIF reader, independent of giflib
    EXPECT_EQ(back.size(), QSize(64, 48));
    std::set<QRgb> colours;
    for (int y = 0; y < back.height(); ++y)
        for (int x = 0; x < back.width(); ++x)
            colours.insert(back.pixel(x, y));
    EXPECT_LE(colours.size(), 256u);
    EXPECT_GT(colours.size(), 16u); // the gradient survives as a gradient

    EXPECT_EQ(item.GetPicture()->BitsPerPixel(), 24);
    EXPECT_EQ(item.GetPicture()->Image(), before);

    // Other formats keep the picture as it is; unknown names and formats without a coder fail.
    ASSERT_TRUE(item.SaveAs(home.Root() + "/copy.bmp"));
    EXPECT_EQ(QImage(home.Root() + "/copy.bmp").convertToFormat(QImage::Format_RGB32), before);
    for (const char* name : { "/copy.txt", "/copy.tif", "/copy" }) {
        EXPECT_FALSE(item.SaveAs(home.Root() + name)) << name;
        EXPECT_FALSE(QFile::exists(home.Root() + name)) << name;
    }
    EXPECT_FALSE(item.SaveAs(home.Root() + "/no-such-folder/copy.png"));
    if (!checkedIndependently)
        GTEST_SKIP() << "python3 missing: the GIF was not checked by check_picture.py";
}

// Save As on a disk that fails: full after some bytes, in every format, or at the sync, the
// close or the rename. The save fails and says why in the log; a file already under the name
// stays as it was, a new name gets no file, and no temporary file is left.
TEST_F(ScreenCaptureTest, SaveAsOnAFailingDiskLeavesNoFileAndTheOldOneIntact)
{
    using gd::desktop::FileStep;
    struct Case {
        const char* name;
        FileStep step;
        int error;
    };
    const Case cases[] = {
        { "copy.bmp", FileStep::Write, ENOSPC },
        { "copy.gif", FileStep::Write, ENOSPC },
        { "copy.jpg", FileStep::Write, ENOSPC },
        { "copy.jpeg", FileStep::Write, ENOSPC },
        { "copy.png", FileStep::Write, ENOSPC },
        { "copy.png", FileStep::Sync, EIO },
        { "copy.png", FileStep::Close, EDQUOT },
        { "copy.png", FileStep::Rename, EXDEV },
    };
    WriteCapture("GD_20080412_093015.png", 64, 48);
    const CScreenCapture item(Cache(), "GD_20080412_093015.png");
    const QString logPath = home.Root() + "/test.log";
    const QString folder = home.Root() + "/copies";
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const Case& c : cases) {
        for (const bool existing : { false, true }) {
            const QString path = folder + '/' + c.name;
            if (existing) {
                ASSERT_TRUE(WriteBytes(path, "the good copy"));
            }
            theLog.Open(logPath, 1, 1000000);
            bool saved = true;
            {
                const gd::desktop::ScopedFileFault fault(c.step, c.error, 100);
                saved = item.SaveAs(path);
                EXPECT_EQ(fault.Hits(), 1) << c.name;
            }
            theLog.Close();
            EXPECT_FALSE(saved) << c.name;
            EXPECT_EQ(
                QDir(folder).entryList(QDir::Files | QDir::Hidden), existing ? QStringList { c.name } : QStringList())
                << c.name;
            if (existing) {
                EXPECT_EQ(ReadFileBytes(path), "the good copy") << c.name;
            }
            const QByteArray log = ReadFileBytes(logPath);
            EXPECT_TRUE(log.contains("Failed to write " + QFile::encodeName(path) + ": ")) << log.toStdString();
            EXPECT_TRUE(log.contains(std::strerror(c.error))) << log.toStdString();
            QFile::remove(path);
            QFile::remove(logPath);
        }
    }
    // Without the fault the same saves succeed.
    ASSERT_TRUE(item.SaveAs(folder + "/copy.png"));
    EXPECT_EQ(QImage(folder + "/copy.png").size(), QSize(64, 48));
}

TEST_F(ScreenCaptureTest, RenameKeepsThePictureAndNeverReplaces)
{
    WriteCapture("GD_20080412_093015.png", 24, 32);
    const QString otherPath = WriteCapture("GD_20080412_093016.png", 10, 10);
    const QByteArray otherBytes = ReadFileBytes(otherPath);
    CScreenCapture item(Cache(), "GD_20080412_093015.png");

    // An existing name: the system's "file exists", nothing changes.
    EXPECT_EQ(item.Rename("GD_20080412_093016.png"), EEXIST);
    EXPECT_EQ(item.GetName(), "GD_20080412_093015.png");
    EXPECT_TRUE(QFile::exists(Cache() + "/GD_20080412_093015.png"));
    EXPECT_EQ(ReadFileBytes(otherPath), otherBytes);

    // Not a name: refused without touching anything.
    for (const char* bad : { "", "..", "sub/x.png" })
        EXPECT_EQ(item.Rename(bad), EINVAL) << bad;

    EXPECT_EQ(item.Rename("trip.png"), 0);
    EXPECT_EQ(item.GetName(), "trip.png");
    EXPECT_EQ(item.GetPath(), Cache() + "/trip.png");
    EXPECT_EQ(item.GetWidth(), 24);
    EXPECT_FALSE(QFile::exists(Cache() + "/GD_20080412_093015.png"));

    // A name without a known format: renamed on disk, the item keeps picture and format,
    // but the next reading of the cache does not list the file.
    EXPECT_EQ(item.Rename("holiday"), 0);
    EXPECT_TRUE(QFile::exists(Cache() + "/holiday"));
    EXPECT_EQ(item.GetWidth(), 24);
    EXPECT_EQ(item.GetFormat(), CScreenCapture::FormatPng);
    CGlimmerdriftDoc doc;
    doc.ReadCaptureCache();
    ASSERT_EQ(doc.GetCaptures().size(), 1u);
    EXPECT_EQ(doc.GetCaptures().front()->GetName(), "GD_20080412_093016.png");

    // The file went away behind the item's back.
    QFile::remove(Cache() + "/holiday");
    EXPECT_EQ(item.Rename("again.png"), ENOENT);
}

TEST_F(ScreenCaptureTest, DeleteAsksAndMovesTheFileToTheTrash)
{
    const QString path = WriteCapture("GD_20080412_093015.png");
    CScreenCapture item(Cache(), "GD_20080412_093015.png");

    FixedAnswer no(false);
    EXPECT_FALSE(item.Delete(no));
    EXPECT_EQ(no.asked, path);
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(item.GetWidth(), 24);

    // The test home has no data folder yet: the trash must still be the real one.
    const QString dataHome = home.Home() + "/.local/share";
    ASSERT_FALSE(QFileInfo::exists(dataHome));
    FixedAnswer yes(true);
    EXPECT_TRUE(item.Delete(yes));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(QFile::exists(dataHome + "/Trash/files/GD_20080412_093015.png"));
    const QByteArray info = ReadFileBytes(dataHome + "/Trash/info/GD_20080412_093015.png.trashinfo");
    EXPECT_TRUE(info.startsWith("[Trash Info]"));
    EXPECT_TRUE(info.contains("Path=")) << info.toStdString();
    EXPECT_FALSE(QFile::exists(QDir::currentPath() + "/GD_20080412_093015.png"));
}

TEST_F(ScreenCaptureTest, DeleteOfAMissingFileIsLoggedAndStillTrue)
{
    const QString logPath = home.Root() + "/test.log";
    theLog.Open(logPath, 3, 1000000);
    CScreenCapture item(Cache(), "GD_20080412_093015.png"); // never written
    FixedAnswer yes(true);
    EXPECT_TRUE(item.Delete(yes));
    theLog.Close();
    const QByteArray log = ReadFileBytes(logPath);
    EXPECT_TRUE(log.contains("Failed to delete file: " + QFile::encodeName(item.GetPath()))) << log.toStdString();
    EXPECT_TRUE(log.contains("Error: 2")) << log.toStdString();
}

TEST_F(ScreenCaptureTest, WriteToFileLogsItsLines)
{
    const QString logPath = home.Root() + "/test.log";
    theLog.Open(logPath, 3, 1000000);
    const QString path = WriteCapture("GD_20080412_093015.png", 4, 4);
    theLog.Close();
    const QByteArray log = ReadFileBytes(logPath);
    for (const QByteArray& line :
        { QByteArray("CScreenCapture::WriteToFile - begin"), "szTempFilename: " + QFile::encodeName(path),
            QByteArray("pData: "), QByteArray("nSize: 102"), QByteArray("CScreenCapture::WriteToFile - end: true") })
        EXPECT_TRUE(log.contains(line)) << line.toStdString();
}

TEST_F(ScreenCaptureTest, NewerFilesCompareFirst)
{
    const QString first = WriteCapture("GD_20080412_100000.png");
    ASSERT_TRUE(WriteCreatedAfter(FileCreationTime(first), Cache() + "/GD_20080412_090000.png",
        [&] { return !WriteCapture("GD_20080412_090000.png").isEmpty(); })); // named earlier, created later
    const CScreenCapture older(Cache(), "GD_20080412_100000.png");
    const CScreenCapture newer(Cache(), "GD_20080412_090000.png");
    CScreenCapture::FileTime a;
    CScreenCapture::FileTime b;
    ASSERT_TRUE(older.GetCreationTime(a));
    ASSERT_TRUE(newer.GetCreationTime(b));
    EXPECT_LT(a, b);
    EXPECT_LT(CScreenCapture::CompareByTime(&newer, &older), 0);
    EXPECT_GT(CScreenCapture::CompareByTime(&older, &newer), 0);
    EXPECT_EQ(CScreenCapture::CompareByTime(&older, &older), 0);
    EXPECT_EQ(CScreenCapture::CompareByTime(&older, nullptr), 0);

    // A file removed behind the program's back compares equal to everything.
    QFile::remove(newer.GetPath());
    EXPECT_FALSE(newer.GetCreationTime(b));
    EXPECT_EQ(CScreenCapture::CompareByTime(&newer, &older), 0);
    EXPECT_EQ(CScreenCapture::CompareByTime(&older, &newer), 0);
}

} // namespace

// The pictures of the most recently used items stay decoded, within the number and the bytes
// of the budget; an item pushed out decodes its file again when next used, and gives the same
// picture.
TEST_F(ScreenCaptureTest, OnlyTheMostRecentlyUsedPicturesStayDecoded)
{
    CPictureBudget& budget = CPictureBudget::Instance();
    const qint64 picture = 24 * 32 * 4; // each capture's decoded bytes
    const CPictureBudget::ScopedLimits limits(2, 10 * picture);
    std::vector<std::unique_ptr<CScreenCapture>> items;
    for (const char* name : { "a.png", "b.png", "c.png" }) {
        WriteCapture(name);
        items.push_back(std::make_unique<CScreenCapture>(Cache(), name));
    }
    const auto held = [&items] {
        std::string which;
        for (const auto& item : items)
            which += item->PictureInMemory() ? item->GetName().left(1).toStdString() : "-";
        return which;
    };
    EXPECT_EQ(held(), "---"); // nothing decoded before it is needed
    const QImage first = items[0]->GetPicture()->Image();
    items[1]->GetPicture();
    items[2]->GetPicture();
    EXPECT_EQ(held(), "-bc");
    EXPECT_EQ(items[0]->GetWidth(), 24); // the size stays known without the picture
    EXPECT_EQ(held(), "-bc");
    EXPECT_EQ(items[0]->GetPicture()->Image(), first);
    EXPECT_EQ(held(), "a-c");
    EXPECT_EQ(budget.HeldPictures(), 2);
    EXPECT_EQ(budget.HeldBytes(), 2 * picture);

    // Over the bytes, the older pictures go; the one used last stays even alone over them.
    {
        const CPictureBudget::ScopedLimits tight(2, picture / 2);
        EXPECT_EQ(held(), "a--");
        EXPECT_FALSE(items[1]->CopyToDib().isEmpty());
        EXPECT_EQ(held(), "-b-");
    }
    // An item loaded again, or gone, leaves the budget.
    items[1]->Load(items[1]->GetPath());
    EXPECT_EQ(budget.HeldPictures(), 0);
    items[2]->GetPicture();
    items.pop_back();
    EXPECT_EQ(budget.HeldPictures(), 0);
    EXPECT_EQ(budget.HeldBytes(), 0);
}
