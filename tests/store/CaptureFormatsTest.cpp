// The naming tables of capture files: format codes, save formats, the dialog's filter list.
#include "CaseName.h"
#include "ScreenCapture.h"
#include "StoreTestSupport.h"
#include "StringTable.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

// One table row: a file name and the format code FormatFromName must give for it, where 0 means
// the name is not a capture file.
struct NameCase {
    const char* name;
    int code;
};

class FormatFromNameTest : public ::testing::TestWithParam<NameCase> { };

TEST_P(FormatFromNameTest, MapsNameToCode)
{
    const NameCase& c = GetParam();
    // IsCaptureFileName must agree with the code being non-zero, so each row checks both functions
    // against one expectation.
    EXPECT_EQ(CScreenCapture::FormatFromName(c.name), c.code) << c.name;
    EXPECT_EQ(CScreenCapture::IsCaptureFileName(c.name), c.code != 0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Table, FormatFromNameTest,
    ::testing::Values(
        // The named edge cases: JPEG in all spellings, no dot required.
        NameCase { "GD_20080412_093015.JPEG", 3 }, NameCase { "a.jpg", 3 }, NameCase { "jpg", 3 },
        NameCase { "ajpg", 3 }, NameCase { "x.wbmp", 9 }, NameCase { "x.bmp", 1 }, NameCase { "x.pn", 0 },
        NameCase { "GD_20080412_093015", 0 }, NameCase { "", 0 },
        // Every row of the table, mixed case.
        NameCase { "a.Gif", 2 }, NameCase { "a.PNG", 4 }, NameCase { "a.ico", 5 }, NameCase { "a.tif", 6 },
        NameCase { "a.TIFF", 6 }, NameCase { "a.tga", 7 }, NameCase { "a.pcx", 8 }, NameCase { "a.wmf", 10 },
        NameCase { "a.EMF", 10 }, NameCase { "a.j2k", 11 }, NameCase { "a.jp2", 11 }, NameCase { "a.j2c", 12 },
        NameCase { "a.jpc", 12 }, NameCase { "a.pgx", 13 }, NameCase { "a.pnm", 14 }, NameCase { "a.pgm", 14 },
        NameCase { "a.ppm", 14 }, NameCase { "a.ras", 15 },
        // Only the end counts; short names compare whole.
        NameCase { "bmp", 1 }, NameCase { "wbmp", 9 }, NameCase { "png.txt", 0 }, NameCase { "a.jpeg.txt", 0 },
        NameCase { "holiday", 0 }),
    [](const ::testing::TestParamInfo<NameCase>& c) { return CaseName(c.param.name); });

// Index 2 and index 4 are both JPEG and differ only in extension, so the two-way mapping must keep
// .jpg and .jpeg apart.
TEST(SaveFormatsTest, ExtensionsAndIndexFollowTheTextTable)
{
    const ScopedEnglishStrings strings;
    const char* expected[] = { ".bmp", ".png", ".jpg", ".gif", ".jpeg" };
    for (int index = 0; index < 5; ++index) {
        EXPECT_EQ(CScreenCapture::FormatExtension(index), expected[index]);
        EXPECT_EQ(CScreenCapture::FormatIndexFromExtension(expected[index]), index);
    }
    // Only indices 0 to 4 have an extension; -1, 5 and 7 must give an empty string and not read
    // past the table.
    for (int outside : { -1, 5, 7 })
        EXPECT_TRUE(CScreenCapture::FormatExtension(outside).isEmpty()) << outside;
    // Exact comparison: case counts, the dot is required, unknown gives 0.
    for (const char* other : { ".PNG", "png", ".tif", "" })
        EXPECT_EQ(CScreenCapture::FormatIndexFromExtension(other), 0) << other;
}

// The parts are joined with ";;", the separator Qt file dialogs split filters on, in the same
// order as the format indices.
TEST(SaveFormatsTest, FileFilterListsTheFormatsInIndexOrder)
{
    const ScopedEnglishStrings strings;
    EXPECT_EQ(
        CScreenCapture::BuildFileFilter(), "bitmap (*.bmp);;PNG (*.png);;JPEG (*.jpg);;GIF (*.gif);;JPEG (*.jpeg)");
}

TEST(SaveFormatsTest, FileFilterAddsPatternsDescriptionsLack)
{
    // Ids 165 to 169 keep their English texts, and ids 151 to 155 become bare "Format N" texts
    // with no pattern. Every other id is empty.
    SetStringSource([](std::uint32_t id) {
        if (id >= 165 && id <= 169)
            return ScopedEnglishStrings::Texts().at(id);
        return id >= 151 && id <= 155 ? QString("Format %1").arg(id) : QString();
    });
    // The descriptions are not in index order: index 2 (.jpg) takes 154 and index 3 (.gif) takes
    // 153. Each bare text gets " (*.ext)" added.
    EXPECT_EQ(CScreenCapture::BuildFileFilter(),
        "Format 151 (*.bmp);;Format 152 (*.png);;Format 154 (*.jpg);;"
        "Format 153 (*.gif);;Format 155 (*.jpeg)");
    // An empty source is set again so the fake lookup does not reach later tests.
    SetStringSource({});
}

TEST(CaptureFileNameTest, DateAndTimeWithTwoDigitsAndTheExtension)
{
    const QDateTime arrived(QDate(2008, 4, 12), QTime(9, 30, 15));
    // Month, day and hour are padded to two digits: 12 April 2008, 09:30:15 gives
    // GD_20080412_093015.
    EXPECT_EQ(CScreenCapture::BuildCaptureFilePath("/cache", arrived, ".png"), "/cache/GD_20080412_093015.png");
    // Without an extension the name ends in the seconds and names no capture file.
    const QString bare = CScreenCapture::BuildCaptureFilePath("/cache", arrived, QString());
    EXPECT_EQ(bare, "/cache/GD_20080412_093015");
    // The bare name ends in "015", which matches no row of the format table, so it gives code 0.
    EXPECT_FALSE(CScreenCapture::IsCaptureFileName(bare));
}

} // namespace
