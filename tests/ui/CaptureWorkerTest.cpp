// Captures through the worker and its progress dialog, and live mode, against a real
// emulated Pocket PC.

#include "AnimationFrames.h"
#include "CaptureWorker.h"
#include "CapturePngWriter.h"
#include "MainFrameFixture.h"
#include "RegistrySettings.h"
#include "StringTable.h"
#include "ThumbnailView.h"
#include "UIResourceIds.h"
#include "UiServices.h"
#include "WaitUntil.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <stdexcept>

namespace {

using Icon = CUiServices::MessageIcon;

class CaptureWorkerTest : public MainFrameTest {
protected:
    void SetUp() override
    {
        MainFrameTest::SetUp();
        // A box that comes is recorded instead of waiting for a click.
        for (int i = 0; i < 4; ++i)
            UiServices().AnswerNextBox(IDOK);
    }
    static const std::vector<CUiServices::ShownBox>& Boxes() { return UiServices().ShownBoxes(); }
    bool ShowedCaptureFailed() const
    {
        return std::any_of(Boxes().begin(), Boxes().end(), [](const CUiServices::ShownBox& box) {
            return box.text == LoadString(ids::IDS_CAPTURE_FAILED) && box.icon == Icon::Error;
        });
    }
    int Count(const QString& text) const { return static_cast<int>(Log().count(text)); }
    // Cancels the capture's dialog once the session has started asking the device (its status
    // text says so): a Cancel before that means no capture is attempted at all.
    static void CancelOnceTheDeviceIsAsked(QWidget* modal)
    {
        EXPECT_TRUE(ProcessEventsUntil([modal] {
            const auto* status = FindControl<QLabel>(modal, ids::IDC_PROGRESS_STATUS);
            return status && status->text() == LoadString(ids::IDS_STATUS_CAPTURING);
        }));
        FindControl<QAbstractButton>(modal, ids::IDCANCEL)->click();
    }
    // Waits until the worker has posted its last message and every message was handled.
    void WaitForWorker()
    {
        ASSERT_TRUE(ProcessEventsUntil([this] { return m_pFrame->IsCaptureIdle() && !CurrentCaptureDialog(); }));
        ASSERT_TRUE(DeliverPostedEvents());
    }
};

TEST_F(CaptureWorkerTest, CaptureAddsTheNewCaptureAtTheFrontAndMakesItCurrent)
{
    PutCapture("GD_20200101_000001.png", 1);
    MakeFrame();
    ConnectDevice();
    ASSERT_EQ(m_pDoc->GetCaptures().size(), 1u);
    ASSERT_TRUE(m_pFrame->QueryCommandState(ids::ID_CAPTURE).bEnabled);

    m_pFrame->OnCommand(ids::ID_CAPTURE); // modal until the worker closes the dialog
    WaitForWorker();
    ASSERT_EQ(m_pDoc->GetCaptures().size(), 2u);
    const CScreenCapture* newest = m_pDoc->GetCaptures().front().get();
    EXPECT_EQ(m_pDoc->GetCurrent(), newest);
    EXPECT_TRUE(newest->GetName().startsWith("GD_2"));
    EXPECT_EQ(newest->GetWidth(), 240);
    EXPECT_EQ(m_pFrame->GetThumbnailPane()->currentRow(), 0);
    EXPECT_EQ(m_pFrame->GetThumbnailPane()->item(0)->text(), newest->GetName());
    EXPECT_EQ(m_pDoc->GetThumbCount(), 2);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(Log().contains(" : CMainFrame::OnCapture - begin\r\n"));
    EXPECT_TRUE(Log().contains(" : CMainFrame::OnCapture - end\r\n"));
    EXPECT_TRUE(m_pFrame->QueryCommandState(ids::ID_CAPTURE).bEnabled);
}

TEST_F(CaptureWorkerTest, TheNextCaptureGoesWhereAndAsTheSettingsSheetSays)
{
    MakeFrame();
    ConnectDevice();
    const QString chosen = m_cache.path() + "/chosen";
    UiServices().AnswerNextFileDialog(chosen);
    ModalWatcher sheet([](QWidget* modal) {
        FindControl<QAbstractButton>(modal, ids::IDC_BROWSE)->click();
        FindControl<QComboBox>(modal, ids::IDC_FORMAT)->setCurrentIndex(0); // BMP
        FindControl<QAbstractButton>(modal, ids::IDOK)->click();
    });
    m_pFrame->OnCommand(ids::ID_SETTINGS); // modal until OK
    ASSERT_TRUE(sheet.Acted());

    m_pFrame->OnCommand(ids::ID_CAPTURE);
    WaitForWorker();
    ASSERT_FALSE(m_pDoc->GetCaptures().empty());
    const QFileInfo file(m_pDoc->GetCaptures().front()->GetPath());
    EXPECT_EQ(file.absolutePath(), chosen + "/CaptureCache"); // made by the capture
    EXPECT_EQ(file.suffix(), "bmp");
    EXPECT_TRUE(file.exists());
}

TEST_F(CaptureWorkerTest, CancelledCaptureThatSucceedsAddsNothingAndShowsNothing)
{
    MakeFrame();
    ConnectDevice();
    ASSERT_TRUE(m_emu.Freeze()); // the device answers only once the dialog is gone
    bool blockedWhileRunning = false;
    ModalWatcher cancel([&](QWidget* modal) {
        blockedWhileRunning = !m_pFrame->QueryCommandState(ids::ID_CAPTURE).bEnabled
            && !m_pFrame->QueryCommandState(ids::ID_LIVE_MODE).bEnabled;
        CancelOnceTheDeviceIsAsked(modal);
    });
    m_pFrame->OnCommand(ids::ID_CAPTURE);
    EXPECT_TRUE(cancel.Acted());
    EXPECT_TRUE(blockedWhileRunning);
    // The worker still waits for the device: no second capture may start meanwhile.
    EXPECT_FALSE(m_pFrame->IsCaptureIdle());
    EXPECT_FALSE(m_pFrame->QueryCommandState(ids::ID_CAPTURE).bEnabled);
    ASSERT_TRUE(m_emu.Thaw());
    WaitForWorker();
    EXPECT_TRUE(m_pDoc->GetCaptures().empty());
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(Log().contains("CPPCConnector::CaptureScreen - end: true"));
    // The file it wrote stays in the cache, unlisted.
    EXPECT_EQ(CacheFiles().size(), 1u);
}

TEST_F(CaptureWorkerTest, CancelledCaptureThatFailsShowsString15)
{
    MakeFrame();
    ConnectDevice();
    ASSERT_EQ(m_emu.Control("fail RapiAcquireScreenShotStream 5"), "ok");
    ASSERT_TRUE(m_emu.Freeze());
    ModalWatcher cancel([this](QWidget* modal) { CancelOnceTheDeviceIsAsked(modal); });
    m_pFrame->OnCommand(ids::ID_CAPTURE);
    ASSERT_TRUE(m_emu.Thaw());
    WaitForWorker();
    EXPECT_TRUE(m_pDoc->GetCaptures().empty());
    EXPECT_TRUE(ShowedCaptureFailed());
}

TEST_F(CaptureWorkerTest, FailedCaptureShowsString15AndAddsNothing)
{
    MakeFrame();
    ConnectDevice();
    ASSERT_EQ(m_emu.Control("fail RapiAcquireScreenShotStream 5"), "ok");
    m_pFrame->OnCommand(ids::ID_CAPTURE);
    WaitForWorker();
    EXPECT_TRUE(m_pDoc->GetCaptures().empty());
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_TRUE(ShowedCaptureFailed());
    EXPECT_TRUE(Boxes()[0].owned);
}

TEST_F(CaptureWorkerTest, WithoutASessionString15Appears)
{
    MakeFrame();
    m_pFrame->OnCapture(); // the command is disabled; the worker still copes
    WaitForWorker();
    EXPECT_TRUE(ShowedCaptureFailed());
    EXPECT_TRUE(m_pDoc->GetCaptures().empty());
}

// A session whose capture throws, for the worker's exception path.
class ThrowingSession final : public IFrameSession {
public:
    void Connect() override { }
    void Disconnect() override { }
    bool CaptureScreen(gd::desktop::WindowHandle, QString&) override { throw std::runtime_error("broken"); }
    bool CaptureLiveFrame(QString&, gd::codec::Picture&) override { throw std::runtime_error("broken"); }
};

TEST_F(CaptureWorkerTest, AnExceptionInTheWorkerClosesTheDialogAndEndsTheCapture)
{
    MakeFrame();
    ThrowingSession session;
    m_pFrame->SetSession(&session);
    m_pFrame->OnCapture(); // returns: the dialog was closed on the exception path
    WaitForWorker(); // capture idle again: a capture can start once more
    m_pFrame->SetSession(nullptr);
    EXPECT_TRUE(Log().contains(" : Caught an exception while in DoCaptureThread()\r\n"));
    EXPECT_TRUE(ShowedCaptureFailed());
    EXPECT_EQ(CurrentCaptureDialog(), nullptr);
}

// ---- Live mode ----

// Live frames skip the sync, nothing else: the file is the same (also over a longer file), and
// it is never written through a link planted at the reserved name.
TEST(LiveFrameWrites, TransientWritesGiveTheSameFileAndFollowNoLink)
{
    QTemporaryDir dir;
    QImage picture(30, 20, QImage::Format_RGB888);
    picture.fill(QColor(10, 200, 30));
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "BMP"));

    ASSERT_EQ(gd::device::WriteCapturePng(dir.path() + "/durable.png", bmp), gd::device::PngWriteResult::Written);
    {
        const gd::device::TransientCaptureWrites transient;
        EXPECT_TRUE(gd::device::TransientCaptureWrites::Active());
        ASSERT_EQ(gd::device::WriteCapturePng(dir.path() + "/live.png", bmp), gd::device::PngWriteResult::Written);
        QFile longer(dir.path() + "/longer.png");
        ASSERT_TRUE(longer.open(QIODevice::WriteOnly) && longer.write(QByteArray(100000, 'x')) == 100000);
        longer.close();
        ASSERT_EQ(gd::device::WriteCapturePng(dir.path() + "/longer.png", bmp), gd::device::PngWriteResult::Written);
        ASSERT_TRUE(QFile::link(dir.path() + "/victim", dir.path() + "/planted.png"));
        EXPECT_EQ(gd::device::WriteCapturePng(dir.path() + "/planted.png", bmp), gd::device::PngWriteResult::Failed);
    }
    EXPECT_FALSE(gd::device::TransientCaptureWrites::Active());
    EXPECT_EQ(ReadFileBytes(dir.path() + "/live.png"), ReadFileBytes(dir.path() + "/durable.png"));
    EXPECT_EQ(ReadFileBytes(dir.path() + "/longer.png"), ReadFileBytes(dir.path() + "/durable.png"));
    EXPECT_EQ(QImage(dir.path() + "/live.png").convertToFormat(QImage::Format_RGB888), picture);
    EXPECT_FALSE(QFile::exists(dir.path() + "/victim"));
}

TEST_F(CaptureWorkerTest, LiveTimerPeriodFollowsCapturesPerSecond)
{
    MakeFrame();
    for (const auto& [perSecond, period] : { std::pair { 1, 1000 }, { 2, 500 }, { 3, 333 } }) {
        theSettings.SetInt(SettingId::CapturesPerSecond, perSecond);
        m_pDoc->StartLiveMode();
        EXPECT_EQ(m_pFrame->TimerPeriod(CMainFrame::TIMER_LIVE_CAPTURE), period) << perSecond;
        m_pDoc->StopLiveMode();
        EXPECT_FALSE(m_pFrame->IsTimerRunning(CMainFrame::TIMER_LIVE_CAPTURE));
    }
}

TEST_F(CaptureWorkerTest, LiveModeKeepsOnlyTheNewestFrameAndEndsWhenACaptureIsClicked)
{
    PutCapture("GD_20200101_000001.png", 1);
    theSettings.SetInt(SettingId::CapturesPerSecond, 10);
    MakeFrame();
    ConnectDevice();
    m_pFrame->OnCommand(ids::ID_LIVE_MODE);
    ASSERT_TRUE(m_pDoc->IsLiveMode());
    EXPECT_TRUE(m_pFrame->IsTimerRunning(CMainFrame::TIMER_LIVE_CAPTURE));
    EXPECT_EQ(m_pDoc->GetCurrent(), nullptr);
    EXPECT_FALSE(m_pFrame->QueryCommandState(ids::ID_CAPTURE).bEnabled);

    QStringList frames;
    ASSERT_TRUE(ProcessEventsUntil([&] {
        const QString last = m_pDoc->GetLastLiveFile();
        if (!last.isEmpty() && !frames.contains(last))
            frames << last;
        return frames.size() >= 4;
    })) << frames.join(' ').toStdString();
    EXPECT_EQ(m_pDoc->GetShownCapture()->GetWidth(), 240);

    // A click on the listed capture ends live mode and its timer.
    CThumbnailView* list = m_pFrame->GetThumbnailPane();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    EXPECT_FALSE(m_pDoc->IsLiveMode());
    EXPECT_FALSE(m_pFrame->IsTimerRunning(CMainFrame::TIMER_LIVE_CAPTURE));
    EXPECT_EQ(m_pDoc->GetCurrent(), m_pDoc->GetCaptures().front().get());
    ASSERT_TRUE(ProcessEventsUntil([this] { return !m_pFrame->IsLiveTickRunning(); }));

    // The listed capture and the newest live frame; every older frame is gone.
    EXPECT_EQ(CacheFiles(), QStringList({ "GD_20200101_000001.png", QFileInfo(m_pDoc->GetLastLiveFile()).fileName() }))
        << frames.join(' ').toStdString();
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(CaptureWorkerTest, LiveModeSurvivesAPulledCableWithQuietFailingTicks)
{
    theSettings.SetInt(SettingId::CapturesPerSecond, 10);
    MakeFrame();
    ConnectDevice();
    m_pFrame->OnCommand(ids::ID_LIVE_MODE);
    ASSERT_TRUE(ProcessEventsUntil([this] { return !m_pDoc->GetLastLiveFile().isEmpty(); }));

    ASSERT_EQ(m_emu.Control("cable pull"), "ok");
    ASSERT_TRUE(ProcessEventsUntil([this] { return !m_pConnector->IsDeviceConnected(); }));
    const QString before = m_pDoc->GetLastLiveFile();
    const int failedBefore = Count("CPPCConnector::CaptureScreen - end: false");
    ASSERT_TRUE(
        ProcessEventsUntil([&] { return Count("CPPCConnector::CaptureScreen - end: false") >= failedBefore + 2; }));
    // Failed ticks change nothing and show nothing; live mode stays on, though it cannot be
    // switched while the device is away.
    EXPECT_TRUE(m_pDoc->IsLiveMode());
    EXPECT_EQ(m_pDoc->GetLastLiveFile(), before);
    EXPECT_TRUE(QFile::exists(before));
    EXPECT_TRUE(Boxes().empty());
    EXPECT_FALSE(m_pFrame->QueryCommandState(ids::ID_LIVE_MODE).bEnabled);

    ASSERT_EQ(m_emu.Control("cable plug"), "ok");
    ASSERT_TRUE(ProcessEventsUntil([this] { return m_pConnector->IsDeviceConnected(); }));
    ASSERT_TRUE(ProcessEventsUntil([&] { return m_pDoc->GetLastLiveFile() != before; }));
    EXPECT_TRUE(m_pDoc->IsLiveMode());
    EXPECT_FALSE(QFile::exists(before));
}

// Record starts live mode and keeps its frames until it is pressed again or live mode ends; the
// status bar counts them, and the recording joins the list as an item of its own that plays
// back the device's frames.
TEST_F(CaptureWorkerTest, RecordKeepsLiveFramesUntilPressedAgainOrLiveModeEnds)
{
    theSettings.SetInt(SettingId::CapturesPerSecond, 10);
    MakeFrame();
    ConnectDevice();
    // "Recording: %1 s, %2 frames" with any seconds and a frame count, in the language shown.
    QString pattern = QRegularExpression::escape(LoadString(ids::IDS_STATUS_RECORDING));
    pattern.replace(QStringLiteral("\\%1"), QStringLiteral("[0-9]+[.,][0-9]"))
        .replace(QStringLiteral("\\%2"), QStringLiteral("([0-9]+)"));
    const QRegularExpression recordingText(QLatin1Char('^') + pattern + QLatin1Char('$'));
    ASSERT_TRUE(recordingText.isValid()) << pattern.toStdString();
    const auto framesShown = [this, &recordingText] {
        for (const QLabel* label : m_pFrame->GetStatusBar()->findChildren<QLabel*>())
            if (const QRegularExpressionMatch match = recordingText.match(label->text()); match.hasMatch())
                return match.captured(1).toInt();
        return -1;
    };

    for (const bool endLiveMode : { false, true }) {
        SCOPED_TRACE(endLiveMode ? "live mode ended" : "Record pressed again");
        ASSERT_TRUE(m_pFrame->QueryCommandState(ids::ID_RECORD).bEnabled);
        const std::size_t listed = m_pDoc->GetCaptures().size();
        m_pFrame->OnCommand(ids::ID_RECORD);
        ASSERT_TRUE(m_pDoc->IsRecording());
        EXPECT_TRUE(m_pDoc->IsLiveMode());
        EXPECT_TRUE(m_pFrame->QueryCommandState(ids::ID_RECORD).bChecked);
        ASSERT_TRUE(ProcessEventsUntil([&] { return framesShown() >= 3; }));

        m_pFrame->OnCommand(endLiveMode ? ids::ID_LIVE_MODE : ids::ID_RECORD);
        EXPECT_FALSE(m_pDoc->IsRecording());
        EXPECT_EQ(m_pDoc->IsLiveMode(), !endLiveMode);
        EXPECT_FALSE(m_pFrame->QueryCommandState(ids::ID_RECORD).bChecked);
        EXPECT_EQ(framesShown(), -1);
        ASSERT_EQ(m_pDoc->GetCaptures().size(), listed + 1);
        const auto recording = std::find_if(m_pDoc->GetCaptures().begin(), m_pDoc->GetCaptures().end(),
            [&](const auto& capture) { return capture->IsRecording() && capture->GetPath().endsWith(".png"); });
        ASSERT_NE(recording, m_pDoc->GetCaptures().end());
        EXPECT_EQ((*recording)->GetWidth(), 240);
        const QString path = (*recording)->GetPath();
        if (!endLiveMode) {
            m_pFrame->OnCommand(ids::ID_LIVE_MODE);
            ASSERT_FALSE(m_pDoc->IsLiveMode());
        }
        ASSERT_TRUE(ProcessEventsUntil([this] { return !m_pFrame->IsLiveTickRunning(); }));

        const std::optional<std::vector<AnimationFrame>> frames = DecodeAnimation(path);
        if (!frames)
            GTEST_SKIP() << kNoAnimationDecoder;
        // The emulator's clock and moving block change every frame it draws.
        EXPECT_GE(frames->size(), 2u) << path.toStdString();
        for (const AnimationFrame& frame : *frames)
            EXPECT_EQ(frame.picture.size(), QSize(240, 320));
    }
    EXPECT_TRUE(Boxes().empty());
}

// A live frame is its file exactly as loading it gives it. For PNG the session hands over the
// picture it kept from writing the file; for a format written by the general codec it keeps
// none, and the document loads the file.
TEST_F(CaptureWorkerTest, ALiveFrameIsItsFilePixelForPixel)
{
    MakeFrame();
    ConnectDevice();
    m_pDoc->StartLiveMode();
    m_pFrame->KillTimer(CMainFrame::TIMER_LIVE_CAPTURE); // the ticks come from the test
    for (const auto& [formatIndex, kept] : { std::pair { 1, true }, { 0, false } }) {
        theSettings.SetInt(SettingId::FormatIndex, formatIndex);
        QString name;
        gd::codec::Picture picture;
        ASSERT_TRUE(m_pSession->CaptureLiveFrame(name, picture)) << formatIndex;
        EXPECT_EQ(!picture.IsEmpty(), kept) << formatIndex;
        if (kept) {
            EXPECT_EQ(picture.Image(), QImage(CacheFolder() + '/' + name));
        }
        ASSERT_TRUE(QFile::remove(CacheFolder() + '/' + name));

        m_pFrame->OnLiveTick();
        ASSERT_TRUE(ProcessEventsUntil([this] { return !m_pFrame->IsLiveTickRunning(); }));
        const QString path = m_pDoc->GetLastLiveFile();
        ASSERT_TRUE(QFile::exists(path)) << formatIndex;
        EXPECT_EQ(CacheFiles(), QStringList({ QFileInfo(path).fileName() })); // the previous frame's went
        const CScreenCapture* live = m_pDoc->GetShownCapture();
        EXPECT_EQ(live->GetPath(), path);
        EXPECT_EQ(live->GetFormat(), CScreenCapture::FormatFromName(path));
        const QImage decoded(path); // Qt's own reader, not the program's codec
        ASSERT_FALSE(decoded.isNull());
        EXPECT_EQ(live->GetPicture()->Image().format(), decoded.format()) << formatIndex;
        EXPECT_EQ(live->GetPicture()->Image(), decoded) << formatIndex;
    }
}

// A capture stuck on a device that stopped answering never holds up the window: its event
// loop keeps running, the Disconnect command cuts the stuck call instead of waiting out its
// bound, the window shows the device gone, and once the device answers again the session is
// set up anew by itself and the next capture succeeds.
TEST_F(CaptureWorkerTest, AStuckCaptureOnAStoppedDeviceNeverHoldsUpTheWindow)
{
    constexpr qint64 kCallBoundMs = 3000; // ConnectDevice's
    MakeFrame();
    ConnectDevice();
    // What the toolbar and menus show of the device: Capture offered, or Connect.
    const auto showsConnected = [this] {
        return m_pFrame->QueryCommandState(ids::ID_CAPTURE).bEnabled
            && !m_pFrame->QueryCommandState(ids::ID_CONNECT).bEnabled;
    };
    const auto showsDisconnected = [this] {
        return !m_pFrame->QueryCommandState(ids::ID_CAPTURE).bEnabled
            && m_pFrame->QueryCommandState(ids::ID_CONNECT).bEnabled;
    };
    ASSERT_TRUE(showsConnected());
    // The longest the event loop went without running this timer.
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
    sinceTick.start();
    ticker.start();

    // A live frame's capture reaches the device and is held there; then the device stops.
    ASSERT_EQ(m_emu.Control("hold Invoke"), "ok");
    m_pFrame->OnLiveTick();
    ASSERT_TRUE(
        ProcessEventsUntil([this] { return m_emu.Control("status").find(" held=Invoke") != std::string::npos; }));
    ASSERT_TRUE(m_emu.Freeze());
    QElapsedTimer command;
    command.start();
    m_pFrame->OnCommand(ids::ID_DISCONNECT);
    EXPECT_LT(command.elapsed(), kCallBoundMs / 2) << "the Disconnect command waited for the stuck call";
    ASSERT_TRUE(ProcessEventsUntil([this] { return !m_pFrame->IsLiveTickRunning(); }));
    EXPECT_TRUE(showsDisconnected());

    // The connection manager finds the device gone; once it answers again, the window is
    // connected again without being asked.
    ASSERT_TRUE(ProcessEventsUntil([this] { return !m_pConnector->IsDeviceActive(); }));
    ASSERT_TRUE(m_emu.Thaw());
    ASSERT_TRUE(ProcessEventsUntil(showsConnected));
    ticker.stop();
    EXPECT_LT(longestGap, kCallBoundMs / 2) << "the window's event loop stood still";

    m_pFrame->OnCommand(ids::ID_CAPTURE);
    WaitForWorker();
    EXPECT_EQ(m_pDoc->GetCaptures().size(), 1u);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(CaptureWorkerTest, ATickNeverStartsWhileThePreviousOneRuns)
{
    MakeFrame();
    ConnectDevice();
    ASSERT_TRUE(m_emu.Freeze());
    QFile::resize(m_logPath, 0);
    for (int i = 0; i < 3; ++i)
        m_pFrame->OnLiveTick();
    EXPECT_TRUE(m_pFrame->IsLiveTickRunning());
    ASSERT_TRUE(m_emu.Thaw());
    ASSERT_TRUE(ProcessEventsUntil([this] { return !m_pFrame->IsLiveTickRunning(); }));
    EXPECT_EQ(Count("CPPCConnector::CaptureScreen - begin"), 1);
    EXPECT_FALSE(m_pDoc->GetLastLiveFile().isEmpty());
}

} // namespace
