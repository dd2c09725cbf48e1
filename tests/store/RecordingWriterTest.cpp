// Recordings as animated PNG and GIF files: every frame decoded by ffmpeg (AnimationFrames.h)
// equals what was recorded (exactly for PNG, as the ordered dithering gives it for GIF) and
// comes on screen when it was taken; write failures leave the frames so far or nothing.
#include "AnimationFrames.h"
#include "FileWrites.h"
#include "FixedPalette.h"
#include "RecordingFile.h"
#include "RecordingWriter.h"
#include "ScreenCapture.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cerrno>

using gd::desktop::FileStep;
using gd::desktop::ScopedFileFault;
using gd::store::CRecordingWriter;
using gd::store::RecordingEnd;
using gd::store::RecordingFormat;

namespace {

constexpr QSize kScreen(240, 320);

// A handheld's screen in flat colours, with a gradient for the dithering to work on.
QImage Screen()
{
    QImage image(kScreen, QImage::Format_RGB32);
    image.fill(QColor(0xF4, 0xF6, 0xFA));
    QPainter p(&image);
    p.fillRect(0, 0, kScreen.width(), 22, QColor(0x10, 0x3C, 0x8C));
    for (int x = 0; x < kScreen.width(); ++x)
        p.fillRect(x, 100, 1, 80, QColor(x, 255 - x, 128));
    return image;
}

QImage WithBlock(QImage image, QPoint at, QColor colour = QColor(0xE0, 0x60, 0x20))
{
    QPainter(&image).fillRect(QRect(at, QSize(12, 8)), colour);
    return image;
}

struct Step {
    std::int64_t timeMs;
    QImage frame;
};

// What the viewer should show: each picture from its time on.
struct Shown {
    std::int64_t startMs;
    QImage picture;
};

// The frames of a recording and what comes of them: equal frames lengthen the one before, a
// frame 5 ms after another takes its place, and the frame after a whole change goes back.
struct Script {
    std::vector<Step> steps;
    std::int64_t endMs;
    std::vector<Shown> shown;
};

Script MakeScript()
{
    const QImage screen = Screen();
    const QImage moved = WithBlock(screen, QPoint(60, 120));
    QImage inverted = screen;
    inverted.invertPixels();
    return {
        {
            { 0, screen },
            { 100, screen },
            { 200, WithBlock(screen, QPoint(10, 30)) },
            { 205, WithBlock(screen, QPoint(14, 30)) },
            { 300, moved },
            { 330, moved },
            { 400, inverted },
            { 500, screen },
        },
        700,
        { { 0, screen }, { 200, WithBlock(screen, QPoint(14, 30)) }, { 300, moved }, { 400, inverted },
            { 500, screen } },
    };
}

QImage AsGifShowsIt(const QImage& picture)
{
    return gd::codec::OrderedDitherToFixedPalette(picture).convertToFormat(QImage::Format_RGB32);
}

QString Extension(RecordingFormat format)
{
    return format == RecordingFormat::Apng ? ".png" : ".gif";
}

// The whole script through a writer into folder/name; the result.
gd::store::RecordingResult Record(const QString& folder, const QString& name, RecordingFormat format,
    const std::vector<Step>& steps, std::int64_t endMs)
{
    CRecordingWriter writer;
    if (!writer.Start(folder, format))
        return writer.Result();
    for (const Step& step : steps)
        writer.AddFrame(step.frame, step.timeMs);
    writer.Finish(endMs);
    writer.PlaceReplacing(folder + '/' + name);
    return writer.Result();
}

// Every frame of the file against what was shown at its time.
void ExpectFrames(const QString& path, RecordingFormat format, const std::vector<Shown>& shown, std::int64_t endMs)
{
    const auto frames = DecodeAnimation(path);
    if (!frames)
        GTEST_SKIP() << kNoAnimationDecoder;
    ASSERT_EQ(frames->size(), shown.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(i);
        const AnimationFrame& frame = (*frames)[i];
        EXPECT_EQ(frame.startMs, shown[i].startMs);
        EXPECT_EQ(frame.durationMs, (i + 1 < shown.size() ? shown[i + 1].startMs : endMs) - shown[i].startMs);
        const QImage expected = format == RecordingFormat::Apng ? shown[i].picture : AsGifShowsIt(shown[i].picture);
        EXPECT_TRUE(frame.picture == expected);
    }
}

QStringList FilesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden);
}

class RecordingFormats : public ::testing::TestWithParam<RecordingFormat> { };

} // namespace

TEST_P(RecordingFormats, EveryFrameComesOnScreenAsRecordedAndWhenTaken)
{
    const RecordingFormat format = GetParam();
    QTemporaryDir dir;
    const Script script = MakeScript();
    const QString name = "rec" + Extension(format);
    const auto result = Record(dir.path(), name, format, script.steps, script.endMs);
    ASSERT_EQ(result.end, RecordingEnd::Complete) << result.error.Text().toStdString();
    EXPECT_EQ(result.framesTaken, 8);
    EXPECT_EQ(result.framesStored, 5);
    EXPECT_EQ(result.durationMs, 700);
    EXPECT_EQ(FilesIn(dir.path()), QStringList { name }) << "no temporary file stays";
    // A viewer without animation shows the first frame.
    const QImage still(dir.filePath(name));
    EXPECT_TRUE(still.convertToFormat(QImage::Format_RGB32)
        == (format == RecordingFormat::Apng ? Screen() : AsGifShowsIt(Screen())));
    ExpectFrames(dir.filePath(name), format, script.shown, script.endMs);
}

// A disk that fills up under the recording: the frames written before are kept as a complete
// file (cut), or, when not even the start could be written, nothing is. A failed sync or
// rename leaves nothing. Never a temporary file.
TEST_P(RecordingFormats, AFailedWriteLeavesTheFramesSoFarOrNothing)
{
    const RecordingFormat format = GetParam();
    const Script script = MakeScript();
    const QString name = "rec" + Extension(format);
    qint64 wholeSize = 0;
    {
        QTemporaryDir dir;
        ASSERT_EQ(Record(dir.path(), name, format, script.steps, script.endMs).end, RecordingEnd::Complete);
        wholeSize = QFileInfo(dir.filePath(name)).size();
    }
    struct Case {
        const char* name;
        FileStep step;
        std::int64_t afterBytes;
        RecordingEnd end;
    };
    const Case cases[] = {
        { "no room for the start", FileStep::Write, 20, RecordingEnd::Nothing },
        { "full in the middle", FileStep::Write, wholeSize / 2, RecordingEnd::Cut },
        { "full at the last frame", FileStep::Write, wholeSize - 40, RecordingEnd::Cut },
        { "sync fails", FileStep::Sync, 0, RecordingEnd::Nothing },
        { "rename fails", FileStep::Rename, 0, RecordingEnd::Nothing },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        gd::store::RecordingResult result;
        {
            const ScopedFileFault fault(c.step, ENOSPC, c.afterBytes);
            result = Record(dir.path(), name, format, script.steps, script.endMs);
        }
        EXPECT_EQ(result.end, c.end);
        if (c.end == RecordingEnd::Nothing) {
            EXPECT_EQ(FilesIn(dir.path()), QStringList());
            EXPECT_TRUE(result.error.Failed());
            continue;
        }
        EXPECT_EQ(result.error.step, FileStep::Write);
        EXPECT_EQ(result.error.error, ENOSPC);
        ASSERT_EQ(FilesIn(dir.path()), QStringList { name });
        ASSERT_GT(result.framesStored, 0);
        ASSERT_LT(result.framesStored, 5);
        const std::vector<Shown> kept(script.shown.begin(), script.shown.begin() + result.framesStored);
        ExpectFrames(dir.filePath(name), format, kept, script.shown[static_cast<std::size_t>(result.framesStored)].startMs);
    }
}

INSTANTIATE_TEST_SUITE_P(, RecordingFormats, ::testing::Values(RecordingFormat::Apng, RecordingFormat::Gif),
    [](const ::testing::TestParamInfo<RecordingFormat>& format) { return format.param == RecordingFormat::Apng ? "Apng" : "Gif"; });

// What the writer refuses: a screen of another size (a rotation) ends what it takes, an
// unfinished recording leaves nothing, and no frame makes no file.
TEST(RecordingWriter, RefusalsAndRecordingsWithoutAFile)
{
    QTemporaryDir dir;
    {
        CRecordingWriter writer;
        ASSERT_TRUE(writer.Start(dir.path(), RecordingFormat::Apng));
        ASSERT_TRUE(writer.AddFrame(Screen(), 0));
        EXPECT_FALSE(writer.AddFrame(QImage(kScreen.transposed(), QImage::Format_RGB32), 100));
        EXPECT_EQ(writer.Refused(), CRecordingWriter::FrameRefused::OtherSize);
        EXPECT_EQ(writer.FramesTaken(), 1);
        EXPECT_EQ(writer.Finish(400).end, RecordingEnd::Complete);
        EXPECT_EQ(writer.PlaceAsNew(dir.filePath("one.png")), 0);
        EXPECT_EQ(writer.Result().durationMs, 400);
        EXPECT_FALSE(writer.AddFrame(Screen(), 500));
        EXPECT_EQ(writer.Refused(), CRecordingWriter::FrameRefused::NotStarted);
    }
    {
        CRecordingWriter writer;
        ASSERT_TRUE(writer.Start(dir.path(), RecordingFormat::Gif));
        ASSERT_TRUE(writer.AddFrame(Screen(), 0));
    }
    {
        CRecordingWriter writer;
        ASSERT_TRUE(writer.Start(dir.path(), RecordingFormat::Gif));
        EXPECT_EQ(writer.Finish(1000).end, RecordingEnd::Nothing);
        EXPECT_FALSE(writer.Result().error.Failed());
    }
    {
        CRecordingWriter writer;
        const ScopedFileFault fault(FileStep::Create, EACCES);
        EXPECT_FALSE(writer.Start(dir.path(), RecordingFormat::Apng));
        EXPECT_EQ(writer.Result().error.error, EACCES);
    }
    EXPECT_EQ(FilesIn(dir.path()), QStringList { "one.png" });
    const auto frames = DecodeAnimation(dir.filePath("one.png"));
    if (!frames)
        GTEST_SKIP() << kNoAnimationDecoder;
    ASSERT_EQ(frames->size(), 1u);
    EXPECT_EQ(frames->front().durationMs, 400);
}

// Where a block moves over the gradient, most of its rectangle stays: the GIF marks that part
// transparent instead of storing it again, and a frame that changes everything does not.
TEST(RecordingWriter, GifMarksWhatStaysTransparentWhereItPays)
{
    QTemporaryDir dir;
    const QImage screen = Screen();
    QImage inverted = screen;
    inverted.invertPixels();
    const std::vector<Step> steps { { 0, screen }, { 100, WithBlock(screen, QPoint(20, 120)) },
        { 200, WithBlock(screen, QPoint(120, 150)) }, { 300, inverted } };
    ASSERT_EQ(Record(dir.path(), "moves.gif", RecordingFormat::Gif, steps, 400).end, RecordingEnd::Complete);

    int error = 0;
    GifFileType* gif = DGifOpenFileName(QFile::encodeName(dir.filePath("moves.gif")).constData(), &error);
    ASSERT_NE(gif, nullptr);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    std::vector<int> transparent;
    for (int i = 0; i < gif->ImageCount; ++i) {
        GraphicsControlBlock control {};
        DGifSavedExtensionToGCB(gif, i, &control);
        transparent.push_back(control.TransparentColor);
        EXPECT_EQ(control.DisposalMode, DISPOSE_DO_NOT);
    }
    DGifCloseFile(gif, &error);
    ASSERT_EQ(transparent.size(), 4u);
    EXPECT_EQ(transparent[0], NO_TRANSPARENT_COLOR);
    EXPECT_NE(transparent[2], NO_TRANSPARENT_COLOR) << "the block's old place and the gradient around it stay";
    EXPECT_EQ(transparent[3], NO_TRANSPARENT_COLOR);
    std::vector<Shown> shown;
    for (const Step& step : steps)
        shown.push_back({ step.timeMs, step.frame });
    ExpectFrames(dir.filePath("moves.gif"), RecordingFormat::Gif, shown, 400);
}

// The ordered dithering: a palette colour is itself everywhere, any colour lands within half
// a cube step plus the threshold of itself, and a pixel's entry depends on nothing but its
// colour and place.
TEST(RecordingWriter, OrderedDitheringIsStableAndNear)
{
    const QList<QRgb>& palette = gd::codec::FixedPalette();
    QImage swatches(256, 8, QImage::Format_RGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 256; ++x)
            swatches.setPixel(x, y, palette[x]);
    const QImage indexed = gd::codec::OrderedDitherToFixedPalette(swatches);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 256; ++x)
            ASSERT_EQ(palette[indexed.pixelIndex(x, y)], palette[x]) << x << ',' << y;

    const QImage screen = Screen();
    const QImage whole = gd::codec::OrderedDitherToFixedPalette(screen);
    for (int y = 0; y < screen.height(); ++y) {
        for (int x = 0; x < screen.width(); ++x) {
            const QRgb want = screen.pixel(x, y);
            const QRgb got = whole.color(whole.pixelIndex(x, y));
            ASSERT_LE(std::abs(qRed(want) - qRed(got)), 51) << x << ',' << y;
            ASSERT_LE(std::abs(qGreen(want) - qGreen(got)), 51) << x << ',' << y;
            ASSERT_LE(std::abs(qBlue(want) - qBlue(got)), 51) << x << ',' << y;
        }
    }
    // A part converted alone gives the entries the whole picture has there.
    uchar part[40];
    gd::codec::OrderedDitherRow(reinterpret_cast<const QRgb*>(screen.constScanLine(130)) + 77, part, 77, 130, 40);
    EXPECT_EQ(0, std::memcmp(part, whole.constScanLine(130) + 77, sizeof part));
}

// A recording in the capture list: told from a still picture, played frame by frame as it was
// recorded, copied whole into its own format and saved as its first frame in another.
TEST_P(RecordingFormats, ARecordingPlaysAndSavesAsItsFirstFrameElsewhere)
{
    const RecordingFormat format = GetParam();
    QTemporaryDir dir;
    const Script script = MakeScript();
    const QString name = "GD_rec" + Extension(format);
    ASSERT_EQ(Record(dir.path(), name, format, script.steps, script.endMs).end, RecordingEnd::Complete);
    ASSERT_TRUE(Screen().save(dir.filePath("still.png")));
    EXPECT_FALSE(gd::store::IsRecordingFile(dir.filePath("still.png")));

    const CScreenCapture item(dir.path(), name);
    ASSERT_TRUE(item.IsRecording());
    gd::store::CRecordingPlayer player;
    ASSERT_TRUE(player.Open(item.GetPath()));
    ASSERT_EQ(player.Frames().size(), script.shown.size());
    for (std::size_t i = 0; i < script.shown.size(); ++i) {
        const QImage expected
            = format == RecordingFormat::Apng ? script.shown[i].picture : AsGifShowsIt(script.shown[i].picture);
        EXPECT_TRUE(player.Frames()[i].picture == expected) << i;
        const std::int64_t next = i + 1 < script.shown.size() ? script.shown[i + 1].startMs : script.endMs;
        EXPECT_EQ(player.Frames()[i].delayMs, next - script.shown[i].startMs) << i;
    }

    bool firstFrameOnly = true;
    ASSERT_TRUE(item.SaveAs(dir.filePath("copy" + Extension(format)), &firstFrameOnly));
    EXPECT_FALSE(firstFrameOnly);
    EXPECT_TRUE(gd::store::IsRecordingFile(dir.filePath("copy" + Extension(format))));
    ASSERT_TRUE(item.SaveAs(dir.filePath("first.bmp"), &firstFrameOnly));
    EXPECT_TRUE(firstFrameOnly);
    EXPECT_TRUE(QImage(dir.filePath("first.bmp")).convertToFormat(QImage::Format_RGB32) == player.Frames()[0].picture);
}
