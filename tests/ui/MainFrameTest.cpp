// The main frame offscreen: its bars, the layout it opens with and stores, zoom, the bars'
// and the thumbnail pane's toggles, full-screen mode, Copy, help, the connection hint and the
// messages the capture worker posts.

#include "BuiltLanguages.h"
#include "CaptureWorker.h"
#include "GlimmerdriftApp.h"
#include "GlimmerdriftView.h"
#include "HtmlHelp.h"
#include "MainFrameFixture.h"
#include "MenuBar.h"
#include "MenuItemStyle.h"
#include "RegistrySettings.h"
#include "SplitterWndEx.h"
#include "StringTable.h"
#include "ThumbnailView.h"
#include "UIResourceIds.h"
#include "UiServices.h"
#include "WaitUntil.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <array>
#include <vector>

namespace {

using Buttons = CUiServices::Buttons;
using Icon = CUiServices::MessageIcon;

void SetWindowSettings(int left, int top, int right, int bottom)
{
    theSettings.SetInt(SettingId::WindowPosLeft, left);
    theSettings.SetInt(SettingId::WindowPosTop, top);
    theSettings.SetInt(SettingId::WindowPosRight, right);
    theSettings.SetInt(SettingId::WindowPosBottom, bottom);
}

std::array<int, 4> StoredWindowSettings()
{
    return { theSettings.GetInt(SettingId::WindowPosLeft), theSettings.GetInt(SettingId::WindowPosTop),
        theSettings.GetInt(SettingId::WindowPosRight), theSettings.GetInt(SettingId::WindowPosBottom) };
}

// ---- Bars ----

TEST_F(MainFrameTest, BarsComeFromTheLanguageLibrary)
{
    MakeFrame();
    QToolBar* toolbar = m_pFrame->GetToolBar();
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(toolbar->objectName(), QString::number(0xE800));
    EXPECT_EQ(m_pFrame->GetStatusBar()->objectName(), QString::number(0xE801));

    // The toolbar resource's buttons with the texts of their strings: all of button 0's size,
    // wider only where a text needs it.
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> buttons { { ids::ID_CAPTURE, 162 },
        { ids::ID_LIVE_MODE, 158 }, { ids::ID_RECORD, 193 }, { ids::ID_FILE_SAVE_AS, 160 }, { ids::ID_DELETE_CAPTURE, 175 },
        { ids::ID_VIEW_SCALE_TO_WINDOW, 176 }, { ids::ID_SETTINGS, 177 }, { ids::ID_HELP_CONTENTS, 139 } };
    std::vector<QAction*> actions;
    for (QAction* action : toolbar->actions())
        if (!action->isSeparator())
            actions.push_back(action);
    ASSERT_EQ(actions.size(), buttons.size());
    const QSize size = toolbar->widgetForAction(actions[0])->size();
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        EXPECT_EQ(CommandIdOf(actions[i]), buttons[i].first);
        EXPECT_EQ(actions[i]->text(), LoadString(buttons[i].second));
        EXPECT_FALSE(actions[i]->icon().isNull());
        auto* button = qobject_cast<QToolButton*>(toolbar->widgetForAction(actions[i]));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->height(), size.height()) << i;
        EXPECT_GE(button->width(), size.width()) << i;
        EXPECT_GE(button->width(), button->sizeHint().width()) << i; // no text is cut
        EXPECT_TRUE(button->width() == size.width() || button->width() == button->sizeHint().width()) << i;
    }
    // Prompt and tooltip from the command's string.
    EXPECT_EQ(actions[0]->statusTip(), "Take a screenshot of the connected device");
    EXPECT_EQ(actions[0]->toolTip(), "Capture");

    // The main menu's six popups, every command with its prompt; the status bar says "Ready".
    const QList<QAction*> popups = m_pFrame->GetFrameMenuBar()->actions();
    ASSERT_EQ(popups.size(), 6);
    EXPECT_EQ(popups[0]->text(), "&File");
    const QList<QLabel*> labels = m_pFrame->GetStatusBar()->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel* l) { return l->text() == "Ready"; }));
    EXPECT_EQ(m_pFrame->windowTitle(), m_pDoc->GetTitle());
    EXPECT_TRUE(m_pFrame->windowTitle().startsWith("Glimmerdrift - Version "));
}

TEST_F(MainFrameTest, BarsFollowTheirSettingsAtCreation)
{
    theSettings.SetBool(SettingId::Toolbar, false);
    theSettings.SetBool(SettingId::StatusBar, false);
    theSettings.SetBool(SettingId::ShowThumbnailView, false);
    MakeFrame();
    EXPECT_TRUE(m_pFrame->GetToolBar()->isHidden());
    EXPECT_TRUE(m_pFrame->GetStatusBar()->isHidden());
    EXPECT_TRUE(m_pFrame->GetThumbnailPane()->isHidden());
    EXPECT_FALSE(m_pFrame->IsThumbnailsShown());
}

// ---- Layout ----

TEST_F(MainFrameTest, DefaultsOpenAt200With700By500)
{
    MakeFrame();
    EXPECT_EQ(m_pFrame->pos(), QPoint(200, 200));
    EXPECT_EQ(m_pFrame->size(), QSize(700, 500));
}

TEST_F(MainFrameTest, AllFourZeroKeepTheSystemsPlacement)
{
    SetWindowSettings(0, 0, 0, 0);
    MakeFrame();
    // Not moved to 0,0 with nothing of a size: the window has the size the system gave it.
    EXPECT_GT(m_pFrame->width(), 100);
    EXPECT_GT(m_pFrame->height(), 100);
}

TEST_F(MainFrameTest, CloseStoresTheRectangleAndTheThumbnailWidth)
{
    MakeFrame();
    m_pFrame->move(120, 80);
    m_pFrame->resize(640, 480);
    m_pFrame->GetSplitter()->setSizes({ 150, 490 });
    QApplication::processEvents();
    const int width = m_pFrame->GetThumbnailPane()->width();
    m_pFrame->close();
    EXPECT_EQ(StoredWindowSettings(), (std::array<int, 4> { 120, 80, 760, 560 }));
    EXPECT_EQ(theSettings.GetInt(SettingId::ThumbViewWidth), width);
}

TEST_F(MainFrameTest, ClosingWhileMinimizedStoresNothing)
{
    MakeFrame();
    m_pFrame->showMinimized();
    ASSERT_TRUE(ProcessEventsUntil([this] { return m_pFrame->isMinimized(); }));
    SetWindowSettings(11, 12, 13, 14);
    theSettings.SetInt(SettingId::ThumbViewWidth, 77);
    m_pFrame->close();
    EXPECT_EQ(StoredWindowSettings(), (std::array<int, 4> { 11, 12, 13, 14 }));
    EXPECT_EQ(theSettings.GetInt(SettingId::ThumbViewWidth), 77);
}

// ---- Full screen and the thumbnail pane ----

TEST_F(MainFrameTest, FullScreenHidesBarsAndPaneAndBringsThemBack)
{
    theSettings.SetInt(SettingId::ThumbViewWidth, 180);
    MakeFrame();
    m_pFrame->OnCommand(ids::ID_VIEW_FULL_SCREEN);
    ASSERT_TRUE(m_pFrame->IsFullScreen());
    EXPECT_TRUE(m_pFrame->QueryCommandState(ids::ID_VIEW_FULL_SCREEN).bChecked);
    EXPECT_TRUE(m_pFrame->GetToolBar()->isHidden());
    EXPECT_TRUE(m_pFrame->GetStatusBar()->isHidden());
    EXPECT_TRUE(m_pFrame->GetFrameMenuBar()->isHidden());
    EXPECT_TRUE(m_pFrame->GetThumbnailPane()->isHidden());
    EXPECT_FALSE(m_pFrame->IsThumbnailsShown());
    EXPECT_TRUE(m_pFrame->GetFullScreenRect().contains(m_pFrame->screen()->geometry()));

    // Escape in the screenshot view leaves it.
    QTest::keyClick(m_pFrame->GetScreenshotView(), Qt::Key_Escape);
    EXPECT_FALSE(m_pFrame->IsFullScreen());
    EXPECT_FALSE(m_pFrame->GetToolBar()->isHidden());
    EXPECT_FALSE(m_pFrame->GetStatusBar()->isHidden());
    EXPECT_FALSE(m_pFrame->GetFrameMenuBar()->isHidden());
    ASSERT_TRUE(m_pFrame->IsThumbnailsShown());
    ASSERT_TRUE(ProcessEventsUntil([this] { return m_pFrame->GetThumbnailPane()->width() == 180; }))
        << m_pFrame->GetThumbnailPane()->width();
    // The stored setting is the toggle's, which full-screen mode leaves alone.
    EXPECT_TRUE(theSettings.GetBool(SettingId::ShowThumbnailView));
}

TEST_F(MainFrameTest, FullScreenWithThePaneHiddenKeepsItHidden)
{
    MakeFrame();
    m_pFrame->OnCommand(ids::ID_VIEW_THUMBNAILS);
    ASSERT_FALSE(m_pFrame->IsThumbnailsShown());
    EXPECT_FALSE(theSettings.GetBool(SettingId::ShowThumbnailView));
    m_pFrame->OnCommand(ids::ID_VIEW_FULL_SCREEN);
    m_pFrame->OnCommand(ids::ID_VIEW_FULL_SCREEN);
    EXPECT_FALSE(m_pFrame->IsFullScreen());
    EXPECT_FALSE(m_pFrame->IsThumbnailsShown());
    EXPECT_TRUE(m_pFrame->GetThumbnailPane()->isHidden());
}

TEST_F(MainFrameTest, EscapeOutsideFullScreenDoesNothing)
{
    MakeFrame();
    const QRect before = m_pFrame->geometry();
    QTest::keyClick(m_pFrame->GetScreenshotView(), Qt::Key_Escape);
    EXPECT_FALSE(m_pFrame->IsFullScreen());
    EXPECT_EQ(m_pFrame->geometry(), before);
    EXPECT_FALSE(m_pFrame->GetToolBar()->isHidden());
}

TEST_F(MainFrameTest, ClosingInFullScreenStoresTheRectangleFromBefore)
{
    MakeFrame();
    m_pFrame->move(150, 90);
    m_pFrame->resize(600, 400);
    QApplication::processEvents();
    m_pFrame->OnCommand(ids::ID_VIEW_FULL_SCREEN);
    ASSERT_TRUE(ProcessEventsUntil([this] { return m_pFrame->isFullScreen(); }));
    theSettings.SetInt(SettingId::ThumbViewWidth, 140);
    m_pFrame->close();
    EXPECT_EQ(StoredWindowSettings(), (std::array<int, 4> { 150, 90, 750, 490 }));
    // The pane is hidden in full-screen mode: its width stays as stored.
    EXPECT_EQ(theSettings.GetInt(SettingId::ThumbViewWidth), 140);
}

TEST_F(MainFrameTest, ThumbnailToggleShowsThePaneAtItsStoredWidth)
{
    theSettings.SetBool(SettingId::ShowThumbnailView, false);
    theSettings.SetInt(SettingId::ThumbViewWidth, 3); // below the minimum of 10
    MakeFrame();
    m_pFrame->OnCommand(ids::ID_VIEW_THUMBNAILS);
    EXPECT_TRUE(m_pFrame->IsThumbnailsShown());
    EXPECT_TRUE(theSettings.GetBool(SettingId::ShowThumbnailView));
    EXPECT_TRUE(m_pFrame->QueryCommandState(ids::ID_VIEW_THUMBNAILS).bChecked);
    ASSERT_TRUE(ProcessEventsUntil([this] { return m_pFrame->GetThumbnailPane()->width() == 10; }))
        << m_pFrame->GetThumbnailPane()->width();
}

// ---- Bars' toggles ----

TEST_F(MainFrameTest, ToolbarCommandInvertsItsSettingWhateverTheBarShows)
{
    MakeFrame();
    m_pFrame->GetToolBar()->hide(); // hidden by other means; the setting still says shown
    ASSERT_TRUE(theSettings.GetBool(SettingId::Toolbar));
    EXPECT_TRUE(m_pFrame->QueryCommandState(ids::ID_VIEW_TOOLBAR).bChecked);
    m_pFrame->OnCommand(ids::ID_VIEW_TOOLBAR);
    EXPECT_FALSE(theSettings.GetBool(SettingId::Toolbar));
    EXPECT_TRUE(m_pFrame->GetToolBar()->isHidden());
    EXPECT_FALSE(m_pFrame->QueryCommandState(ids::ID_VIEW_TOOLBAR).bChecked);
    m_pFrame->OnCommand(ids::ID_VIEW_TOOLBAR);
    EXPECT_TRUE(theSettings.GetBool(SettingId::Toolbar));
    EXPECT_FALSE(m_pFrame->GetToolBar()->isHidden());

    m_pFrame->OnCommand(ids::ID_VIEW_STATUS_BAR);
    EXPECT_FALSE(theSettings.GetBool(SettingId::StatusBar));
    EXPECT_TRUE(m_pFrame->GetStatusBar()->isHidden());
}

// ---- Zoom ----

struct ZoomCase {
    const char* name;
    std::uint32_t command;
    int factorBefore;
    int factorAfter;
    std::array<bool, 3> modesAfter; // scale to window, fit to width, original size
};

TEST_F(MainFrameTest, ZoomCommands)
{
    const ZoomCase cases[] = {
        { "out at 10 stays 10", ids::ID_ZOOM_OUT, 10, 10, { false, false, false } },
        { "out at 20 gives 10", ids::ID_ZOOM_OUT, 20, 10, { false, false, false } },
        { "in at 100 gives 110", ids::ID_ZOOM_IN, 100, 110, { false, false, false } },
        { "in at -10 gives 10, not 0", ids::ID_ZOOM_IN, -10, 10, { false, false, false } },
        { "scale to window", ids::ID_VIEW_SCALE_TO_WINDOW, 250, 100, { true, false, false } },
        { "fit to width", ids::ID_VIEW_FIT_TO_WIDTH, 40, 100, { false, true, false } },
        { "original size", ids::ID_VIEW_ORIGINAL_SIZE, 170, 100, { false, false, true } },
    };
    MakeFrame();
    for (const ZoomCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every mode on before, so that each command shows what it clears.
        for (const int mode : { SettingId::ScaleToWindow, SettingId::FitToWidth, SettingId::OriginalSize })
            theSettings.SetBool(mode, true);
        theSettings.SetInt(SettingId::ZoomFactor, c.factorBefore);
        m_pFrame->OnCommand(c.command);
        EXPECT_EQ(theSettings.GetInt(SettingId::ZoomFactor), c.factorAfter);
        EXPECT_EQ(theSettings.GetBool(SettingId::ScaleToWindow), c.modesAfter[0]);
        EXPECT_EQ(theSettings.GetBool(SettingId::FitToWidth), c.modesAfter[1]);
        EXPECT_EQ(theSettings.GetBool(SettingId::OriginalSize), c.modesAfter[2]);
        EXPECT_EQ(m_pFrame->QueryCommandState(ids::ID_VIEW_FIT_TO_WIDTH).bChecked, c.modesAfter[1]);
    }
}

// ---- Copy ----

TEST_F(MainFrameTest, CopyPutsTheSelectedCaptureOnTheClipboard)
{
    PutCapture("GD_20240101_000001.png", 1);
    MakeFrame();
    ASSERT_NE(m_pDoc->GetCurrent(), nullptr);
    QApplication::clipboard()->setText("before");
    m_pFrame->OnCommand(ids::ID_EDIT_COPY);
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    // image/bmp is a BMP file: the file header before the packed bitmap.
    EXPECT_EQ(data->data("image/bmp").mid(14), m_pDoc->GetCurrent()->CopyToDib());
    EXPECT_TRUE(data->data("image/bmp").startsWith("BM"));
    EXPECT_EQ(QApplication::clipboard()->image().size(), QSize(24, 32));
    EXPECT_TRUE(Log().contains(" : CMainFrame::OnEditCopy - begin\r\n"));
    EXPECT_TRUE(Log().contains(" : CMainFrame::OnEditCopy - end\r\n"));
}

TEST_F(MainFrameTest, CopyWithCapturesButNoneSelectedLeavesTheClipboardAlone)
{
    PutCapture("GD_20240101_000001.png", 1);
    MakeFrame();
    m_pDoc->SelectItem(-1); // no capture at that position: none is current
    ASSERT_EQ(m_pDoc->GetCurrent(), nullptr);
    ASSERT_TRUE(m_pFrame->QueryCommandState(ids::ID_EDIT_COPY).bEnabled);
    QApplication::clipboard()->setText("before");
    m_pFrame->OnCommand(ids::ID_EDIT_COPY);
    EXPECT_EQ(QApplication::clipboard()->text(), "before");
    EXPECT_FALSE(QApplication::clipboard()->mimeData()->hasFormat("image/bmp"));
}

// ---- The document's commands ----

TEST_F(MainFrameTest, OpenAddsThePictureChosen)
{
    QTemporaryDir elsewhere;
    QImage picture(10, 10, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(elsewhere.path() + "/GD_20220101_101010.png"));
    MakeFrame();
    UiServices().AnswerNextFileDialog(elsewhere.path() + "/GD_20220101_101010.png");
    m_pFrame->OnCommand(ids::ID_FILE_OPEN);
    ASSERT_EQ(m_pDoc->GetCaptures().size(), 1u);
    EXPECT_EQ(m_pDoc->GetCurrent()->GetFolder(), elsewhere.path());
    EXPECT_EQ(m_pFrame->GetThumbnailPane()->count(), 1);
}

TEST_F(MainFrameTest, PrintSetupShowsThePageSetUpOverTheWindow)
{
    MakeFrame();
    QWidget* parent = nullptr;
    ModalWatcher close([&](QWidget* modal) {
        parent = modal->parentWidget();
        modal->close();
    });
    m_pFrame->OnCommand(ids::ID_FILE_PRINT_SETUP);
    EXPECT_TRUE(close.Acted());
    EXPECT_EQ(parent, m_pFrame.get());
}

// Print and Print Preview are the screenshot view's, registered by the frame: each shows its
// dialog over the window (closed here, so nothing is printed).
TEST_F(MainFrameTest, PrintAndPreviewShowTheirDialogsOverTheWindow)
{
    PutCapture("GD_20240101_000001.png", 1);
    MakeFrame();
    for (const std::uint32_t id :
        { std::uint32_t { ids::ID_FILE_PRINT }, std::uint32_t { ids::ID_FILE_PRINT_PREVIEW } }) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(m_pFrame->QueryCommandState(id).bEnabled);
        QWidget* parent = nullptr;
        ModalWatcher close([&](QWidget* modal) {
            parent = modal->parentWidget();
            modal->close();
        });
        m_pFrame->OnCommand(id);
        EXPECT_TRUE(close.Acted());
        EXPECT_EQ(parent, m_pFrame.get());
    }
}

// Qt's save dialog takes a name in a folder that does not exist; the document asked for an
// existing one, so the answer is refused with a message and the dialog comes again.
TEST_F(MainFrameTest, SaveAsWantsAnExistingFolder)
{
    PutCapture("GD_20240101_000001.png", 1);
    MakeFrame();
    QTemporaryDir target;
    UiServices().AnswerNextFileDialog(target.path() + "/missing/copy.png", 2);
    UiServices().AnswerNextBox(IDOK);
    UiServices().AnswerNextFileDialog(target.path() + "/copy.png", 2);
    m_pFrame->OnCommand(ids::ID_FILE_SAVE_AS);
    ASSERT_EQ(UiServices().ShownBoxes().size(), 1u);
    EXPECT_EQ(UiServices().ShownBoxes()[0].text,
        FormatMessageText(LoadString(ids::IDS_FOLDER_MISSING), target.path() + "/missing"));
    ASSERT_EQ(UiServices().SaveRequests().size(), 2u);
    EXPECT_EQ(UiServices().SaveRequests()[1].fileName, "copy.png");
    EXPECT_EQ(UiServices().SaveRequests()[1].filterIndex, 2);
    EXPECT_TRUE(QFile::exists(target.path() + "/copy.png"));
    EXPECT_FALSE(QDir(target.path() + "/missing").exists());
}

// ---- Help ----

TEST_F(MainFrameTest, HelpCommandsOpenTheirPages)
{
    struct Call {
        std::uint32_t command;
        std::uintptr_t data;
    };
    static std::vector<Call> calls;
    calls.clear();
    theApp.SetHtmlHelpFunction([](void*, const char16_t*, std::uint32_t command, std::uintptr_t data) -> void* {
        calls.push_back({ command, data });
        return reinterpret_cast<void*>(1);
    });
    MakeFrame();
    for (const std::uint32_t id : { ids::ID_HELP, ids::ID_HELP_CONTENTS, ids::ID_HELP_INDEX, ids::ID_HELP_SEARCH })
        m_pFrame->OnCommand(id);
    theApp.SetHtmlHelpFunction(nullptr);
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].command, gd::desktop::HH_DISPLAY_TOC);
    EXPECT_EQ(calls[1].command, gd::desktop::HH_DISPLAY_TOC);
    EXPECT_EQ(calls[2].command, gd::desktop::HH_DISPLAY_INDEX);
    EXPECT_EQ(calls[3].command, gd::desktop::HH_DISPLAY_SEARCH);
}

TEST_F(MainFrameTest, HelpSearchOpensTheViewerForReal)
{
    theApp.m_strHelpPath = BuiltHelpFile(QStringLiteral("EN"));
    MakeFrame();
    m_pFrame->OnCommand(ids::ID_HELP_SEARCH);
    QWidget* viewer = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->windowTitle() == "Glimmerdrift Help")
            viewer = window;
    ASSERT_NE(viewer, nullptr) << Log().toStdString();
    EXPECT_EQ(viewer->findChild<QTabWidget*>()->currentIndex(), 2);
    viewer->close();
}

// ---- Messages of the worker ----

TEST_F(MainFrameTest, ShowMessageShowsTheStringWithTheIconAsked)
{
    MakeFrame();
    UiServices().AnswerNextBox(IDOK);
    UiServices().AnswerNextBox(IDOK);
    gd::desktop::PostMessage(m_pFrame->GetSafeHwnd(), WM_SHOW_MESSAGE, ids::IDS_CAPTURE_FAILED, 1);
    gd::desktop::PostMessage(m_pFrame->GetSafeHwnd(), WM_SHOW_MESSAGE, ids::IDS_STATUS_INSTALLED, 0);
    ASSERT_TRUE(ProcessEventsUntil([] { return UiServices().ShownBoxes().size() == 2; }));
    const auto& boxes = UiServices().ShownBoxes();
    EXPECT_EQ(boxes[0].text, LoadString(ids::IDS_CAPTURE_FAILED));
    EXPECT_EQ(boxes[0].caption, "Glimmerdrift");
    EXPECT_EQ(boxes[0].icon, Icon::Error);
    EXPECT_TRUE(boxes[0].owned);
    EXPECT_EQ(boxes[1].icon, Icon::Information);
}

// ---- Connection hint (timer 2) ----

// Runs timer 2 as the session starts it, with a short period, and answers the hint.
class HintTest : public MainFrameTest {
protected:
    void SetUp() override
    {
        MainFrameTest::SetUp();
        theSettings.SetBool(SettingId::ShowActiveSyncHint, true); // as a new user has it
    }
    // The hint's dialog, if it came: its text, and it is closed with OK after ticking the box
    // when `tick` (Cancel when `cancel`).
    struct Seen {
        bool shown = false;
        QString text;
        bool checkBoxVisible = false;
    };
    Seen RunHint(bool tick, bool cancel = false)
    {
        Seen seen;
        ModalWatcher watcher([&](QWidget* modal) {
            seen.shown = true;
            if (auto* text = FindControl<QLabel>(modal, ids::IDC_MESSAGE_TEXT))
                seen.text = text->text();
            auto* box = FindControl<QCheckBox>(modal, ids::IDC_DONT_SHOW_AGAIN);
            seen.checkBoxVisible = box && box->isVisible();
            if (box && tick)
                box->setChecked(true);
            if (auto* button = FindControl<QAbstractButton>(modal, cancel ? ids::IDCANCEL : ids::IDOK))
                button->click();
        });
        m_pFrame->SetFrameTimer(TIMER_ACTIVESYNC_HINT, 10);
        ProcessEventsUntil(
            [&] { return !m_pFrame->IsTimerRunning(TIMER_ACTIVESYNC_HINT) && !QApplication::activeModalWidget(); });
        EXPECT_FALSE(m_pFrame->IsTimerRunning(TIMER_ACTIVESYNC_HINT)); // one shot
        return seen;
    }
    // Runs timer 2 and tells whether a hint came; one that comes anyway is closed, so that the
    // test fails instead of hanging. The timer's handler runs to its end before the timer is
    // seen stopped, so a hint would be open by then.
    bool HintAppears()
    {
        QTimer guard;
        bool appeared = false;
        QObject::connect(&guard, &QTimer::timeout, [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                appeared = true;
                modal->close();
            }
        });
        guard.start(5);
        m_pFrame->SetFrameTimer(TIMER_ACTIVESYNC_HINT, 10);
        EXPECT_TRUE(ProcessEventsUntil([this] { return !m_pFrame->IsTimerRunning(TIMER_ACTIVESYNC_HINT); }));
        return appeared;
    }
};

TEST_F(HintTest, ShowsOnceAndTickingTheBoxStoresFalse)
{
    MakeFrame();
    const Seen first = RunHint(true);
    EXPECT_TRUE(first.shown);
    EXPECT_EQ(first.text, LoadString(ids::IDS_ACTIVESYNC_HINT));
    EXPECT_TRUE(first.checkBoxVisible);
    EXPECT_FALSE(theSettings.GetBool(SettingId::ShowActiveSyncHint));
}

TEST_F(HintTest, CancelWithTheBoxTickedKeepsTheHint)
{
    MakeFrame();
    EXPECT_TRUE(RunHint(true, true).shown);
    EXPECT_TRUE(theSettings.GetBool(SettingId::ShowActiveSyncHint));
}

TEST_F(HintTest, NotShownWhenSwitchedOff)
{
    theSettings.SetBool(SettingId::ShowActiveSyncHint, false);
    MakeFrame();
    EXPECT_FALSE(HintAppears());
}

TEST_F(HintTest, NotShownOnceADeviceIsActive)
{
    MakeFrame();
    ConnectDevice(); // its Init started timer 2 with 3000 ms; the device answered long before
    ASSERT_TRUE(theApp.IsDeviceActive());
    EXPECT_FALSE(HintAppears());
}

// ---- Keyboard ----

TEST_F(MainFrameTest, AltShowsTheMenuBarsKeyboardCuesWhileDown)
{
    MakeFrame();
    CMenuBar* bar = m_pFrame->GetFrameMenuBar();
    QTest::keyPress(m_pFrame->GetScreenshotView(), Qt::Key_Alt, Qt::AltModifier);
    EXPECT_TRUE(bar->KeyboardCuesShown());
    QTest::keyClick(m_pFrame->GetScreenshotView(), 'q', Qt::AltModifier); // no title has it
    QTest::keyRelease(m_pFrame->GetScreenshotView(), Qt::Key_Alt);
    EXPECT_FALSE(bar->KeyboardCuesShown());
    EXPECT_EQ(m_pFrame->OnMenuChar('v'), -1); // "&View"
    EXPECT_EQ(m_pFrame->OnMenuChar('q'), 0);
    ASSERT_TRUE(ProcessEventsUntil([bar] { return bar->GetOpenPopup() == bar->GetPopup(3); }));
    bar->GetOpenPopup()->close();
}

// Alt pressed and released alone, or F10, is the keyboard-menu command: the bar takes the
// focus with the first title hot and gives it back the next time.
TEST_F(MainFrameTest, AltAloneAndF10FocusTheMenuBar)
{
    MakeFrame();
    m_pFrame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_pFrame.get()));
    CMenuBar* bar = m_pFrame->GetFrameMenuBar();
    QWidget* view = m_pFrame->GetScreenshotView();
    view->setFocus();
    const auto pressAlt = [](QWidget* target) {
        QTest::keyPress(target, Qt::Key_Alt, Qt::AltModifier);
        QTest::keyRelease(target, Qt::Key_Alt);
    };
    pressAlt(view);
    EXPECT_TRUE(bar->hasFocus());
    EXPECT_EQ(bar->GetHotButton(), 0);
    EXPECT_TRUE(bar->KeyboardCuesShown());
    pressAlt(bar);
    EXPECT_TRUE(view->hasFocus());
    EXPECT_FALSE(bar->KeyboardCuesShown());

    QTest::keyClick(view, Qt::Key_F10);
    EXPECT_TRUE(bar->hasFocus());
    QTest::keyClick(bar, Qt::Key_F10);
    EXPECT_TRUE(view->hasFocus());
    // Alt+Space is the window menu's: the bar stays out of it.
    QTest::keyClick(view, Qt::Key_Space, Qt::AltModifier);
    EXPECT_TRUE(view->hasFocus());
    EXPECT_FALSE(bar->KeyboardCuesShown());
}

TEST_F(MainFrameTest, AltAndAnAccessKeyInEitherCaseOpenItsMenu)
{
    MakeFrame();
    CMenuBar* bar = m_pFrame->GetFrameMenuBar();
    const std::pair<char, Qt::KeyboardModifiers> keys[] { { 'f', Qt::AltModifier },
        { 'F', Qt::AltModifier | Qt::ShiftModifier } };
    for (const auto& [key, modifiers] : keys) {
        QTest::keyClick(m_pFrame->GetScreenshotView(), key, modifiers);
        ASSERT_TRUE(ProcessEventsUntil([bar] {
            QMenu* popup = bar->GetOpenPopup();
            return popup == bar->GetPopup(0) && popup->activeAction() == popup->actions().value(0);
        })) << key;
        bar->GetOpenPopup()->close();
        ASSERT_TRUE(ProcessEventsUntil([bar] { return !bar->GetOpenPopup(); }));
    }
    // In full-screen mode the bar is hidden and opens nothing.
    m_pFrame->OnCommand(ids::ID_VIEW_FULL_SCREEN);
    EXPECT_EQ(m_pFrame->OnMenuChar('f'), 0);
    EXPECT_FALSE(bar->OnKeyMenu());
}

// The selected item's prompt shows in the status line while the menu is open, and goes with it.
TEST_F(MainFrameTest, MenuItemsPromptInTheStatusLine)
{
    MakeFrame();
    CMenuBar* bar = m_pFrame->GetFrameMenuBar();
    ASSERT_TRUE(bar->FindAccessKey('f'));
    ASSERT_TRUE(ProcessEventsUntil([bar] { return bar->GetOpenPopup() && bar->GetOpenPopup()->activeAction(); }));
    EXPECT_EQ(m_pFrame->GetStatusBar()->currentMessage(), "Add a picture file to the list of captures");
    bar->GetOpenPopup()->close();
    EXPECT_EQ(m_pFrame->GetStatusBar()->currentMessage(), QString());
}

// The desktop's setting-change message: the bar reads FlatMenus again and draws a hot title
// filled with the menu highlight.
TEST_F(MainFrameTest, TheFlatMenuSettingRedrawsTheBarFlat)
{
    MakeFrame();
    CMenuBar* bar = m_pFrame->GetFrameMenuBar();
    ASSERT_FALSE(bar->IsFlatMenus());
    ASSERT_TRUE(bar->OnKeyMenu()); // the first title hot
    const QPoint inside = bar->GetButtonRect(0).topLeft() + QPoint(2, 2);
    const QRgb classic = bar->grab().toImage().pixel(inside);

    theSettings.SetBool(SettingId::FlatMenus, true);
    QEvent change(QEvent::ThemeChange);
    QApplication::sendEvent(m_pFrame.get(), &change);
    EXPECT_TRUE(bar->IsFlatMenus());
    const QRgb flat = bar->grab().toImage().pixel(inside);
    EXPECT_NE(flat, classic);
    EXPECT_EQ(flat, MenuColours::From(bar->palette()).menuHighlight.rgb());
}

} // namespace
