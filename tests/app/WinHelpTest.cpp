/*
 * Checks how theApp.WinHelp turns its data and command pairs into help viewer calls.
 * RecordingViewer stands in for the viewer and copies each call into g_calls, including any popup
 * or search record it points to. SetUp installs the recorder, points the help path at the program
 * folder and opens a log. TearDown closes the log, installs nullptr as the viewer and releases the
 * resource handler. Log() closes the log before reading it, so every line written so far is on
 * disk.
 */
#include "GlimmerdriftApp.h"
#include "HtmlHelp.h"
#include "LogStream.h"
#include "ResourceHandler.h"
#include "StringTable.h"
#include "TestEnvironment.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace gd::desktop;

// What the viewer was asked, copied while the records still lived.
struct ViewerCall {
    std::u16string file;
    std::uint32_t command = 0;
    std::uintptr_t data = 0;
    std::optional<HelpPopupRecord> popup;
    std::u16string popupText;
    std::optional<HelpSearchRecord> search;
};
std::vector<ViewerCall> g_calls;
void* g_window = nullptr;

void* RecordingViewer(void*, const char16_t* file, std::uint32_t command, std::uintptr_t data)
{
    // The popup and search fields stay empty unless the command carries that record.
    ViewerCall call { file, command, data, {}, {}, {} };
    if (command == HH_DISPLAY_TEXT_POPUP) {
        // Here data is the address of a record that lives only during the call, so the record is
        // copied, and its text is copied into an owned string.
        call.popup = *reinterpret_cast<const HelpPopupRecord*>(data);
        call.popupText = call.popup->text;
    }
    if (command == HH_DISPLAY_SEARCH)
        call.search = *reinterpret_cast<const HelpSearchRecord*>(data);
    g_calls.push_back(call);
    // Gives back a non-null window, the address of the static int set in SetUp.
    return g_window;
}

class WinHelpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_calls.clear();
        // Static, so the address held in g_window stays valid after SetUp returns.
        static int window = 0;
        g_window = &window;
        theApp.SetHtmlHelpFunction(&RecordingViewer);
        theApp.m_strHelpPath = GD_PROGRAM_FOLDER "/Glimmerdrift_EN.chm";
        theLog.Open(LogPath(), 3, 10'000'000);
    }
    void TearDown() override
    {
        theLog.Close();
        theApp.SetHtmlHelpFunction(nullptr);
        theApp.GetResourceHandler()->Release();
    }
    QString LogPath() const { return m_home.Root() + "/help.log"; }
    QString Log() const
    {
        theLog.Close();
        return QString::fromUtf8(ReadFileBytes(LogPath()));
    }

    ScopedTestHome m_home;
};

TEST_F(WinHelpTest, CommandsAreTranslated)
{
    struct Case {
        std::uintptr_t data;
        std::uint32_t command;
        std::uint32_t viewerCommand;
        std::uintptr_t viewerData;
    };
    // Each row is input data, input command, then the expected viewer command and data. For
    // example, data 1 with command 3 gives HH_DISPLAY_INDEX with data 0, while data 7 with command
    // 3 falls to HH_DISPLAY_TOC and keeps 7.
    const Case cases[] = {
        { 0, 3, HH_DISPLAY_TOC, 0 }, // contents
        { 1, 3, HH_DISPLAY_INDEX, 0 }, // index
        { 7, 3, HH_DISPLAY_TOC, 7 }, // other data passes unchanged
        { 42, 1, HH_HELP_CONTEXT, 42 }, // context
        { 5, 2, 2, 0 }, // unknown: passed through with data 0
    };
    for (const Case& c : cases) {
        g_calls.clear();
        theApp.WinHelp(c.data, c.command);
        ASSERT_EQ(g_calls.size(), 1U);
        EXPECT_EQ(g_calls[0].file, theApp.m_strHelpPath.toStdU16String());
        EXPECT_EQ(g_calls[0].command, c.viewerCommand) << c.command;
        EXPECT_EQ(g_calls[0].data, c.viewerData) << c.command;
    }
    const QString log = Log();
    // Only the command 2 row is unknown, so exactly one such line is logged.
    EXPECT_EQ(log.count("Unknown WinHelp command ID: "), 1);
    EXPECT_TRUE(log.contains(" : Unknown WinHelp command ID: 2\r\n"));
    EXPECT_FALSE(log.contains("Calling HTML help failed"));
}

TEST_F(WinHelpTest, PopupRecordCarriesTheStringAndThePoint)
{
    // Loads the string resources so LoadString(61206) returns the non-empty text checked below.
    ASSERT_EQ(theApp.GetResourceHandler()->LoadResourceDllFromPath(GD_PROGRAM_FOLDER "/Glimmerdrift_EN.rcc"), 0);
    theApp.m_ptHelpPopup = QPoint(321, 654);
    theApp.WinHelp(61206, 8);
    ASSERT_EQ(g_calls.size(), 1U);
    ASSERT_TRUE(g_calls[0].popup);
    const HelpPopupRecord& popup = *g_calls[0].popup;
    EXPECT_EQ(g_calls[0].command, HH_DISPLAY_TEXT_POPUP);
    EXPECT_EQ(popup.size, 52U);
    EXPECT_EQ(popup.module, nullptr);
    EXPECT_EQ(popup.idString, 0U);
    EXPECT_EQ(g_calls[0].popupText, LoadString(61206).toStdU16String());
    EXPECT_FALSE(g_calls[0].popupText.empty());
    EXPECT_EQ(popup.position.x, 321);
    EXPECT_EQ(popup.position.y, 654);
    EXPECT_EQ(popup.foreground, -1);
    EXPECT_EQ(popup.background, -1);
    EXPECT_EQ(popup.margins.left, -1);
    EXPECT_EQ(popup.margins.top, -1);
    EXPECT_EQ(popup.margins.right, -1);
    EXPECT_EQ(popup.margins.bottom, -1);
    EXPECT_EQ(popup.font, nullptr);
}

TEST_F(WinHelpTest, FinderAsksForTheSearchPage)
{
    // Command 11 asks for the search page with a record holding no query and all flags zero.
    theApp.WinHelp(0, 11);
    ASSERT_EQ(g_calls.size(), 1U);
    EXPECT_EQ(g_calls[0].command, HH_DISPLAY_SEARCH);
    ASSERT_TRUE(g_calls[0].search);
    const HelpSearchRecord& search = *g_calls[0].search;
    EXPECT_EQ(search.size, 32U);
    EXPECT_EQ(search.unicodeStrings, 0);
    EXPECT_EQ(search.query, nullptr);
    EXPECT_EQ(search.proximity, 0);
    EXPECT_EQ(search.stemmedSearch, 0);
    EXPECT_EQ(search.titleOnly, 0);
    EXPECT_EQ(search.execute, 0);
    EXPECT_EQ(search.window, nullptr);
}

// The real viewer, with a help file that is not there.
TEST_F(WinHelpTest, MissingHelpFileWritesTheFailureLine)
{
    // With nullptr the real viewer runs. The two log lines carry the translated viewer commands, 1
    // and 2, rather than the command 3 passed in.
    theApp.SetHtmlHelpFunction(nullptr);
    theApp.m_strHelpPath = m_home.Root() + "/Missing_EN.chm";
    theApp.WinHelp(0, 3);
    theApp.WinHelp(1, 3);
    const QString log = Log();
    EXPECT_TRUE(log.contains(" : Calling HTML help failed: " + theApp.m_strHelpPath + " cmd: 1 data: 0 Error: 2\r\n"))
        << log.toStdString();
    EXPECT_TRUE(log.contains(" : Calling HTML help failed: " + theApp.m_strHelpPath + " cmd: 2 data: 0 Error: 2\r\n"))
        << log.toStdString();
}

} // namespace
