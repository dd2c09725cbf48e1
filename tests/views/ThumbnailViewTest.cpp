// The thumbnail list on a real document: the thumbnails' size and drawing, rebuilding on a
// change of width, the order of the list, renaming by label editing, and Escape.
#include "BuiltLanguages.h"
#include "GlimmerdriftApp.h"
#include "PanesFixture.h"
#include "PictureBudget.h"
#include "ResourceHandler.h"
#include "StringTable.h"
#include "WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QResizeEvent>
#include <QTest>

#include <cerrno>
#include <cstring>

namespace {

// The top left corner of a thumbnail's black frame of `side` pixels within `area` of the
// grabbed list: the first pixel that starts a black run of `side` both across and down.
std::optional<QPoint> FindFrame(const QImage& list, const QRect& area, int side)
{
    const auto black = [&list](int x, int y) { return list.valid(x, y) && list.pixel(x, y) == qRgb(0, 0, 0); };
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            int run = 0;
            while (run < side && black(x + run, y) && black(x, y + run))
                ++run;
            if (run == side && !black(x + side, y) && !black(x, y + side))
                return QPoint(x, y);
        }
    }
    return std::nullopt;
}

class ThumbnailViewTest : public PanesTest {
protected:
    // The list as it shows, with no row selected (a selected thumbnail is tinted).
    QImage Unselected()
    {
        Thumbs().DeselectCurrent();
        return Grab(*Thumbs().viewport());
    }
    QRect ItemRect(int row) { return Thumbs().visualItemRect(Thumbs().item(row)); }
    // Where row's thumbnail is, by its frame of `side` pixels.
    QPoint FrameOf(const QImage& list, int row, int side)
    {
        const std::optional<QPoint> at = FindFrame(list, ItemRect(row), side);
        EXPECT_TRUE(at) << "no frame of " << side << " pixels in row " << row;
        return at.value_or(QPoint());
    }
    QStringList Labels()
    {
        QStringList labels;
        for (int row = 0; row < Thumbs().count(); ++row)
            labels << Thumbs().item(row)->text();
        return labels;
    }
};

// A pane 200 wide gives 160 × 160 thumbnails: a tall picture fills the height, centred across,
// a wide one the width, centred down, each inside a black frame over its edge.
TEST_F(ThumbnailViewTest, ThumbnailsFitThePictureInAFramedSquare)
{
    PutPicture("tall.png", { 240, 320 }, Qt::red);
    PutPicture("wide.png", { 320, 240 }, Qt::blue);
    ReadCache();
    ShowPanes({ 700, 500 }, 200);
    EXPECT_EQ(Thumbs().GetThumbWidth(), 160);
    EXPECT_EQ(Thumbs().GetThumbHeight(), 160);
    ASSERT_EQ(Labels(), (QStringList { "wide.png", "tall.png" }));

    const QImage list = Unselected();
    const QRgb bg = kBackground;
    const QRgb red = qRgb(255, 0, 0);
    const QRgb blue = qRgb(0, 0, 255);
    const QPoint tall = FrameOf(list, 1, 160);
    const QPoint wide = FrameOf(list, 0, 160);
    // Probes relative to the frame's top left: (x, y) and the colour expected there.
    const struct {
        QPoint frame;
        QPoint at;
        QRgb colour;
    } probes[] = {
        // 120 × 160 at (20, 0): the frame covers its top and bottom rows.
        { tall, { 19, 80 }, bg },
        { tall, { 20, 80 }, red },
        { tall, { 139, 80 }, red },
        { tall, { 140, 80 }, bg },
        { tall, { 20, 0 }, qRgb(0, 0, 0) },
        { tall, { 20, 1 }, red },
        { tall, { 80, 158 }, red },
        { tall, { 159, 80 }, qRgb(0, 0, 0) },
        // 160 × 120 at (0, 20).
        { wide, { 80, 19 }, bg },
        { wide, { 80, 20 }, blue },
        { wide, { 80, 139 }, blue },
        { wide, { 80, 140 }, bg },
        { wide, { 1, 80 }, blue },
        { wide, { 0, 80 }, qRgb(0, 0, 0) },
    };
    for (const auto& probe : probes) {
        const QPoint p = probe.frame + probe.at;
        EXPECT_EQ(list.pixel(p), probe.colour) << "at " << probe.at.x() << "," << probe.at.y() << " of the frame at "
                                               << probe.frame.x() << "," << probe.frame.y();
    }
}

// A capture whose file is no picture: the background and the frame.
TEST_F(ThumbnailViewTest, CaptureWithoutPictureHasAnEmptyFrame)
{
    PutFile("broken.png", "not a picture");
    ReadCache();
    ShowPanes({ 700, 500 }, 200);
    const QImage list = Unselected();
    const QPoint frame = FrameOf(list, 0, 160);
    const QRect inside(frame + QPoint(1, 1), QSize(158, 158));
    EXPECT_TRUE(PanesTest::Painted(list.copy(inside)).isEmpty());
}

// One pixel narrower rebuilds every thumbnail at the new size; a resize to the same width does
// not (a picture changed behind the list's back shows which thumbnails were drawn anew).
TEST_F(ThumbnailViewTest, OnlyAChangeOfWidthRebuilds)
{
    PutPicture("one.png", { 240, 320 }, Qt::red);
    PutPicture("two.png", { 240, 320 }, Qt::red);
    ReadCache();
    ShowPanes({ 700, 500 }, 200);
    for (const auto& item : m_doc.GetCaptures()) {
        QImage green(240, 320, QImage::Format_RGB32);
        green.fill(Qt::green);
        ASSERT_TRUE(green.save(item->GetPath()));
        item->Load(item->GetPath());
    }
    QResizeEvent same(Thumbs().size(), Thumbs().size());
    QApplication::sendEvent(&Thumbs(), &same);
    QImage list = Unselected();
    for (int row = 0; row < 2; ++row)
        EXPECT_EQ(list.pixel(FrameOf(list, row, 160) + QPoint(80, 80)), qRgb(255, 0, 0)) << row;

    m_pSplitter->SetColumnWidth(0, 199);
    ASSERT_EQ(Thumbs().width(), 199);
    EXPECT_EQ(Thumbs().GetThumbWidth(), 159);
    QApplication::processEvents();
    list = Unselected();
    for (int row = 0; row < 2; ++row)
        EXPECT_EQ(list.pixel(FrameOf(list, row, 159) + QPoint(80, 80)), qRgb(0, 255, 0)) << row;
}

// A long list, the pane showing a few rows: the window shows at once, the thumbnails out of view
// fill in, each in its row; walking the selection to the end shows every capture, yet only the
// budget's few pictures stay decoded.
TEST_F(ThumbnailViewTest, LongListFillsInAndKeepsOnlyTheBudgetsPictures)
{
    constexpr int kCaptures = 40;
    const CPictureBudget::ScopedLimits budget(3, CPictureBudget::kMaxBytes);
    const auto colour = [](int i) { return QColor::fromHsv(i * 9, 255, 255); };
    for (int i = 0; i < kCaptures; ++i)
        PutPicture(QStringLiteral("GD_20240101_%1.png").arg(i, 6, 10, QChar('0')), { 24, 32 }, colour(i));
    ReadCache();
    ShowPanes({ 700, 500 }, 200);
    ASSERT_FALSE(Thumbs().viewport()->rect().intersects(ItemRect(kCaptures - 1)));
    ASSERT_TRUE(ProcessEventsUntil([this] { return !Thumbs().ThumbnailsPending(); }));

    for (int row = 0; row < kCaptures; ++row) {
        Thumbs().SelectIndex(row);
        QApplication::processEvents(); // the screenshot view paints the capture
        EXPECT_LE(CPictureBudget::Instance().HeldPictures(), 3);
    }
    int decoded = 0;
    for (const auto& item : m_doc.GetCaptures())
        decoded += item->PictureInMemory() ? 1 : 0;
    EXPECT_EQ(decoded, 3);
    // The list has scrolled to its end: the oldest capture's thumbnail, in its colour.
    const QImage list = Unselected();
    EXPECT_EQ(list.pixel(FrameOf(list, kCaptures - 1, 160) + QPoint(80, 80)), colour(0).rgb());
    EXPECT_EQ(list.pixel(FrameOf(list, kCaptures - 2, 160) + QPoint(80, 80)), colour(1).rgb());
}

// Created at 10:00, 10:01 and 10:02: listed newest first, whatever the names say.
TEST_F(ThumbnailViewTest, NewestFileFirstWhateverTheName)
{
    const char* names[] = { "zulu.png", "GD_20240101_100000.png", "alpha.png" };
    const QTime times[] = { QTime(10, 0), QTime(10, 1), QTime(10, 2) };
    for (int i = 0; i < 3; ++i) {
        const QString path = PutPicture(names[i], { 24, 32 }, Qt::red);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2024, 1, 1), times[i]), QFileDevice::FileModificationTime));
    }
    ReadCache();
    EXPECT_EQ(Labels(), (QStringList { "alpha.png", "GD_20240101_100000.png", "zulu.png" }));
    EXPECT_EQ(m_doc.GetCurrent()->GetName(), "alpha.png");
    EXPECT_EQ(Thumbs().currentRow(), 0);
}

// The label's editor commits the text typed, as the user ends an edit with Enter.
void EditLabel(CThumbnailView& list, int row, const QString& text)
{
    list.setCurrentRow(row);
    list.editItem(list.item(row));
    auto* editor = list.viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText(text);
    QTest::keyClick(editor, Qt::Key_Return);
    // The editor's end reaches the list as a queued call.
    ASSERT_TRUE(ProcessEventsUntil([&list] { return !list.viewport()->findChild<QLineEdit*>(); }));
}

TEST_F(ThumbnailViewTest, RenamingALabelRenamesTheFile)
{
    PutPicture("GD_20240101_100000.png", { 24, 32 }, Qt::red);
    ReadCache();
    ShowPanes({ 700, 500 }, 200);
    EditLabel(Thumbs(), 0, "holiday.png");
    EXPECT_EQ(Thumbs().item(0)->text(), "holiday.png");
    EXPECT_EQ(m_doc.GetCurrent()->GetName(), "holiday.png");
    EXPECT_TRUE(QFile::exists(Cache() + "/holiday.png"));
    EXPECT_FALSE(QFile::exists(Cache() + "/GD_20240101_100000.png"));
    EXPECT_TRUE(m_frame.boxes.empty());
}

// Renaming to the name of another file of the folder: the system's message in a box captioned
// with text 164 of the language, and the label, the file and the item as they were.
TEST_F(ThumbnailViewTest, RenameOntoAnExistingFileShowsTheErrorAndKeepsTheLabel)
{
    PutPicture("GD_20240101_100000.png", { 24, 32 }, Qt::red);
    PutPicture("GD_20240101_100001.png", { 24, 32 }, Qt::blue);
    ReadCache();
    ShowPanes({ 700, 500 }, 200);
    ASSERT_EQ(Thumbs().item(1)->text(), "GD_20240101_100000.png");
    for (const std::string& code : BuiltLanguages()) {
        SCOPED_TRACE(code);
        ASSERT_EQ(theApp.GetResourceHandler()->LoadResourceDllFromPath(BuiltLanguageLibrary(code.c_str())), 0);
        m_frame.boxes.clear();
        EditLabel(Thumbs(), 1, "GD_20240101_100001.png");
        ASSERT_EQ(m_frame.boxes.size(), 1u);
        EXPECT_EQ(m_frame.boxes[0].text, QString::fromLocal8Bit(std::strerror(EEXIST)));
        EXPECT_EQ(m_frame.boxes[0].caption, LoadString(CThumbnailView::kIdsRenameFailedCaption));
        EXPECT_FALSE(m_frame.boxes[0].caption.isEmpty());
        EXPECT_EQ(Thumbs().item(1)->text(), "GD_20240101_100000.png");
        EXPECT_EQ(Thumbs().GetItemCapture(1)->GetName(), "GD_20240101_100000.png");
        EXPECT_EQ(QImage(Cache() + "/GD_20240101_100001.png").pixel(0, 0), qRgb(0, 0, 255));
        theApp.GetResourceHandler()->Release();
    }
}

// Escape in the list, outside full-screen mode: the frame's leave-full-screen is asked (and does
// nothing), and neither the list nor the window around it sees the key.
TEST_F(ThumbnailViewTest, EscapeGoesToTheFrameOnly)
{
    PutPicture("one.png", { 24, 32 }, Qt::red);
    PutPicture("two.png", { 24, 32 }, Qt::red);
    ReadCache();
    ShowPanes({ 700, 500 }, 200);
    int seenAround = 0;
    struct KeyCounter : QObject {
        int& seen;
        explicit KeyCounter(int& s)
            : seen(s)
        {
        }
        bool eventFilter(QObject*, QEvent* event) override
        {
            seen += event->type() == QEvent::KeyPress ? 1 : 0;
            return false;
        }
    } counter(seenAround);
    m_pSplitter->installEventFilter(&counter);
    Thumbs().setCurrentRow(1);
    QTest::keyClick(&Thumbs(), Qt::Key_Escape);
    EXPECT_EQ(m_frame.leaveCalls, 1);
    EXPECT_EQ(seenAround, 0);
    EXPECT_EQ(Thumbs().currentRow(), 1);
    // Other keys are the list's: Up moves the selection, which selects the capture.
    QTest::keyClick(&Thumbs(), Qt::Key_Up);
    EXPECT_EQ(Thumbs().currentRow(), 0);
    EXPECT_EQ(m_doc.GetCurrent(), Thumbs().GetItemCapture(0));
}

} // namespace
