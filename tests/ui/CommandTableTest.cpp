// The command table: enabled and checked states of every command in the states the program
// goes through, against a real device session; the menus and the toolbar showing them.

#include "MainFrameFixture.h"
#include "MenuBar.h"
#include "RegistrySettings.h"
#include "ResourceWidgets.h"
#include "UIResourceIds.h"

#include <QAction>
#include <QEventLoop>
#include <QMenu>
#include <QTimer>
#include <QToolBar>

#include <string>

namespace {

// The states, in the order of the columns below.
enum State {
    NoSession, // no session object; no captures
    NotConnected, // a session that is not connected; captures, one selected
    ConnectedEmpty, // connected; no captures
    ConnectedSelected, // connected; captures, one selected
    ConnectedNoneSelected, // connected; captures listed, none selected
    LiveMode, // connected, live mode on
    kStateCount
};

// One character per state: '.' disabled, 'e' enabled, 'c' enabled and checked.
struct Row {
    std::uint32_t id;
    const char* name;
    const char* states;
};

const Row kTable[] = {
    { ids::ID_CAPTURE, "Capture", "..eee." },
    { ids::ID_LIVE_MODE, "Live mode", "..eeec" },
    { ids::ID_CONNECT, "Connect", ".e...." },
    { ids::ID_DISCONNECT, "Disconnect", "..eeee" },
    { ids::ID_EDIT_COPY, "Copy", ".e.eee" },
    { ids::ID_DELETE_CAPTURE, "Delete capture", ".e.e.." },
    { ids::ID_DELETE_ALL_CAPTURES, "Delete all", ".e.e.." },
    { ids::ID_FILE_SAVE, "Save", ".e.e.." },
    { ids::ID_FILE_SAVE_AS, "Save As", ".e.e.." },
    { ids::ID_VIEW_SCALE_TO_WINDOW, "Scale to window", "eeeeee" },
    { ids::ID_VIEW_FIT_TO_WIDTH, "Fit to width", "eeeeee" },
    { ids::ID_VIEW_ORIGINAL_SIZE, "Original size", "cccccc" },
    { ids::ID_ZOOM_IN, "Zoom in", "eeeeee" },
    { ids::ID_ZOOM_OUT, "Zoom out", "eeeeee" },
    { ids::ID_VIEW_THUMBNAILS, "Thumbnails", "cccccc" },
    { ids::ID_VIEW_FULL_SCREEN, "Full screen", "eeeeee" },
    { ids::ID_VIEW_TOOLBAR, "Toolbar", "cccccc" },
    { ids::ID_VIEW_STATUS_BAR, "Status bar", "cccccc" },
    { ids::ID_HELP, "Help", "eeeeee" },
    { ids::ID_HELP_CONTENTS, "Help contents", "eeeeee" },
    { ids::ID_HELP_INDEX, "Help index", "eeeeee" },
    { ids::ID_HELP_SEARCH, "Help search", "eeeeee" },
    { ids::ID_CONTEXT_HELP, "Context help", "eeeeee" },
    { ids::ID_FILE_NEW, "New", "eeeeee" },
    { ids::ID_FILE_OPEN, "Open", "eeeeee" },
    { ids::ID_FILE_PRINT_SETUP, "Print setup", "eeeeee" },
    { ids::ID_APP_ABOUT, "About", "eeeeee" },
    { ids::ID_APP_EXIT, "Exit", "eeeeee" },
    // The screenshot view's printing, registered by the frame.
    { ids::ID_FILE_PRINT, "Print", "eeeeee" },
    { ids::ID_FILE_PRINT_DIRECT, "Print direct", "eeeeee" },
    { ids::ID_FILE_PRINT_PREVIEW, "Print preview", "eeeeee" },
    // The settings sheet, registered by the frame.
    { ids::ID_SETTINGS, "Settings", "eeeeee" },
};

char StateChar(const CMainFrame::CommandState& state)
{
    if (!state.bEnabled)
        return state.bChecked ? 'x' : '.';
    return state.bChecked ? 'c' : 'e';
}

class CommandTableTest : public MainFrameTest {
protected:
    // What the table shows in one state, row by row.
    void Record(State state)
    {
        for (std::size_t row = 0; row < std::size(kTable); ++row)
            m_seen[row][state] = StateChar(m_pFrame->QueryCommandState(kTable[row].id));
    }
    std::string m_seen[std::size(kTable)] = {};
};

TEST_F(CommandTableTest, EnabledAndCheckedInEveryState)
{
    for (std::string& row : m_seen)
        row.assign(kStateCount, '?');

    MakeFrame();
    Record(NoSession);

    ConnectDevice();
    Record(ConnectedEmpty);

    PutCapture("GD_20240101_000001.png", 1);
    PutCapture("GD_20240101_000002.png", 2);
    m_pFrame->OnCommand(ids::ID_FILE_NEW); // the cache read afresh: the newest is current
    ASSERT_NE(m_pDoc->GetCurrent(), nullptr);
    Record(ConnectedSelected);

    m_pDoc->SelectItem(-1);
    ASSERT_EQ(m_pDoc->GetCurrent(), nullptr);
    Record(ConnectedNoneSelected);

    m_pFrame->OnCommand(ids::ID_LIVE_MODE);
    ASSERT_TRUE(m_pDoc->IsLiveMode());
    Record(LiveMode);
    m_pFrame->OnCommand(ids::ID_LIVE_MODE);
    ASSERT_FALSE(m_pDoc->IsLiveMode());
    ASSERT_NE(m_pDoc->GetCurrent(), nullptr);

    m_pFrame->OnCommand(ids::ID_DISCONNECT);
    ASSERT_FALSE(m_pConnector->IsDeviceConnected());
    Record(NotConnected);

    for (std::size_t row = 0; row < std::size(kTable); ++row)
        EXPECT_EQ(m_seen[row], kTable[row].states) << kTable[row].name;

    // And Connect sets the session up again.
    m_pFrame->OnCommand(ids::ID_CONNECT);
    EXPECT_TRUE(m_pConnector->IsDeviceConnected());
}

TEST_F(CommandTableTest, DisabledCommandsDoNothing)
{
    MakeFrame();
    // No session: Capture and live mode are disabled, so neither a worker nor live mode starts.
    m_pFrame->OnCommand(ids::ID_CAPTURE);
    m_pFrame->OnCommand(ids::ID_LIVE_MODE);
    EXPECT_TRUE(m_pFrame->IsCaptureIdle());
    EXPECT_FALSE(m_pDoc->IsLiveMode());
    EXPECT_FALSE(m_pFrame->IsTimerRunning(CMainFrame::TIMER_LIVE_CAPTURE));
}

TEST_F(CommandTableTest, RegisteredCommandsAreEnabledAndRun)
{
    MakeFrame();
    int runs = 0;
    m_pFrame->SetExternalCommand(ids::ID_SETTINGS, [&runs] { ++runs; });
    EXPECT_TRUE(m_pFrame->QueryCommandState(ids::ID_SETTINGS).bEnabled);
    m_pFrame->OnCommand(ids::ID_SETTINGS);
    EXPECT_EQ(runs, 1);
    m_pFrame->SetExternalCommand(ids::ID_SETTINGS, nullptr);
    EXPECT_FALSE(m_pFrame->QueryCommandState(ids::ID_SETTINGS).bEnabled);
}

QAction* FindCommand(QWidget* owner, std::uint32_t id)
{
    for (QAction* action : owner->actions()) {
        if (QMenu* sub = action->menu()) {
            if (QAction* found = FindCommand(sub, id))
                return found;
        } else if (CommandIdOf(action) == id) {
            return action;
        }
    }
    return nullptr;
}

TEST_F(CommandTableTest, MenusRefreshWhenTheyOpenAndTheToolbarWhenIdle)
{
    MakeFrame();
    QAction* toolCapture = FindCommand(m_pFrame->GetToolBar(), ids::ID_CAPTURE);
    QAction* menuOriginal = FindCommand(m_pFrame->GetFrameMenuBar(), ids::ID_VIEW_ORIGINAL_SIZE);
    ASSERT_NE(toolCapture, nullptr);
    ASSERT_NE(menuOriginal, nullptr);

    // Idle: the event loop waits for something, and the toolbar is brought up to date first.
    toolCapture->setEnabled(true);
    QEventLoop loop;
    QTimer::singleShot(30, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_FALSE(toolCapture->isEnabled());

    // A menu about to open: its items show the table's states.
    menuOriginal->setCheckable(false);
    auto* viewMenu = qobject_cast<QMenu*>(menuOriginal->parent());
    ASSERT_NE(viewMenu, nullptr);
    emit viewMenu->aboutToShow();
    EXPECT_TRUE(menuOriginal->isCheckable());
    EXPECT_TRUE(menuOriginal->isChecked());
    EXPECT_FALSE(FindCommand(viewMenu, ids::ID_ZOOM_IN)->isCheckable());

    // The context menu too.
    QMenu* context = m_pFrame->GetFrameMenuBar()->GetContextMenu();
    ASSERT_NE(context, nullptr);
    QAction* contextCopy = FindCommand(context, ids::ID_EDIT_COPY);
    contextCopy->setEnabled(true);
    emit context->aboutToShow();
    EXPECT_FALSE(contextCopy->isEnabled());
}

} // namespace
