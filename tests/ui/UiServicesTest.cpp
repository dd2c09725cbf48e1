// The UI services with their test answers: what the core's questions become, and the launcher.

#include "UiServices.h"
#include "GlimmerdriftApp.h"
#include "RegistrySettings.h"
#include "ResourceHandler.h"
#include "StringTable.h"
#include "UIResourceIds.h"
#include "UiTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using Icon = CUiServices::MessageIcon;

// ScopedDialogTest loads the EN library and clears the services' queued answers when the test
// starts and when it ends; m_ui is the object UiServices() returns, which that helper resets too.
class UiServicesTest : public ::testing::Test {
protected:
    ScopedDialogTest m_test;
    CUiServices& m_ui = UiServices();
};

TEST_F(UiServicesTest, BoxesByStringIdAndTheDocumentsQuestions)
{
    // The box by string id takes its text from the loaded library.
    ASSERT_TRUE(m_test.Loaded());
    QWidget mainWnd;
    m_ui.SetMainWindow(&mainWnd);
    // Answers are used in queue order, one for each box: OK for the error box, YES and NO for the
    // two questions, OK for the document's message and NO for the trash question. The calls below
    // must come in the same order.
    m_ui.AnswerNextBox(IDOK);
    m_ui.AnswerNextBox(IDYES);
    m_ui.AnswerNextBox(IDNO);
    m_ui.AnswerNextBox(IDOK);
    m_ui.AnswerNextBox(IDNO);

    EXPECT_EQ(m_ui.MessageBox(ids::IDS_CAPTURE_FAILED, CUiServices::Buttons::Ok, Icon::Error), IDOK);
    EXPECT_TRUE(m_ui.AskYesNo("all of them?", "Glimmerdrift"));
    EXPECT_FALSE(m_ui.AskYesNo("really?", "Glimmerdrift"));
    m_ui.ShowMessage("not a picture", "Glimmerdrift", IDocumentUser::Icon::Error);
    EXPECT_FALSE(m_ui.ConfirmMoveToTrash("/captures/GD_20240101_120000.png"));

    // Every box shown is recorded, with its text, caption, buttons, icon and whether the main
    // window owned it.
    const auto& boxes = m_ui.ShownBoxes();
    ASSERT_EQ(boxes.size(), 5u);
    EXPECT_EQ(boxes[0].text, LoadString(ids::IDS_CAPTURE_FAILED));
    EXPECT_EQ(boxes[0].caption, "Glimmerdrift");
    EXPECT_EQ(boxes[0].icon, Icon::Error);
    EXPECT_TRUE(boxes[0].owned);
    EXPECT_EQ(boxes[1].buttons, CUiServices::Buttons::YesNo);
    EXPECT_EQ(boxes[1].icon, Icon::Question);
    EXPECT_TRUE(boxes[1].owned);
    EXPECT_FALSE(boxes[3].owned); // the document's message box has no owner
    EXPECT_EQ(boxes[4].text, "Do you want to move this file to the trash?\n\n/captures/GD_20240101_120000.png");
    EXPECT_EQ(boxes[4].buttons, CUiServices::Buttons::YesNo);
}

TEST_F(UiServicesTest, StartupWarningGoesThroughTheServices)
{
    // With the library released and the path pointing at a folder without one, InitUILanguage
    // fails and raises its warning.
    theApp.GetResourceHandler()->Release();
    theSettings.SetString(SettingId::ResorceDLLPath, QDir::tempPath()); // no library there
    theSettings.SetString(SettingId::GUILanguage, "EN");
    m_ui.InstallStartupMessageBox(theApp);
    m_ui.AnswerNextBox(IDOK);
    EXPECT_FALSE(theApp.InitUILanguage());
    // Clearing the function right after the call leaves later tests with the default box.
    theApp.SetMessageBoxFunction({});
    ASSERT_EQ(m_ui.ShownBoxes().size(), 1u);
    EXPECT_EQ(m_ui.ShownBoxes()[0].text, "Failed to load resource DLL for language: EN");
    EXPECT_EQ(m_ui.ShownBoxes()[0].icon, Icon::Warning);
}

TEST_F(UiServicesTest, SaveDialogAnswersAndCancel)
{
    SaveDialogRequest request;
    request.title = "Save Capture As";
    request.fileName = "GD_20240101_120000.png";
    request.filterIndex = 2;
    // Each call queues one answer for the next file dialog: a path with a filter index, or nullopt
    // as Cancel. A cancelled prompt returns false, and both requests are recorded.
    m_ui.AnswerNextFileDialog(QString("/somewhere/shot"), 3);
    m_ui.AnswerNextFileDialog(std::nullopt);

    SaveDialogAnswer answer;
    ASSERT_TRUE(m_ui.PromptSaveFile(request, answer));
    EXPECT_EQ(answer.path, "/somewhere/shot");
    EXPECT_EQ(answer.filterIndex, 3);
    EXPECT_FALSE(m_ui.PromptSaveFile(request, answer));
    ASSERT_EQ(m_ui.SaveRequests().size(), 2u);
    EXPECT_EQ(m_ui.SaveRequests()[0].fileName, request.fileName);
    EXPECT_EQ(m_ui.SaveRequests()[0].filterIndex, 2);
}

TEST_F(UiServicesTest, DefaultActionTargets)
{
    std::vector<QUrl> opened;
    bool succeed = true;
    // The launcher records each URL it is given, and OpenWithDefaultAction passes its result back.
    m_ui.SetLauncher([&](const QUrl& url) {
        opened.push_back(url);
        return succeed;
    });
    EXPECT_TRUE(m_ui.OpenWithDefaultAction("https://example.org/glimmerdrift/"));
    EXPECT_TRUE(m_ui.OpenWithDefaultAction("/tmp/Glimmerdrift copy.log"));
    EXPECT_TRUE(m_ui.OpenWithDefaultAction("relative.log"));
    EXPECT_FALSE(m_ui.OpenWithDefaultAction(QString())); // nothing to open: the launcher is not asked
    succeed = false;
    EXPECT_FALSE(m_ui.OpenWithDefaultAction("mailto:someone@example.org"));

    ASSERT_EQ(opened.size(), 4u);
    EXPECT_EQ(opened[0], QUrl("https://example.org/glimmerdrift/"));
    EXPECT_EQ(opened[1], QUrl::fromLocalFile("/tmp/Glimmerdrift copy.log"));
    // A relative path is first made absolute against the current directory, then turned into a
    // file URL.
    EXPECT_EQ(opened[2], QUrl::fromLocalFile(QDir::current().absoluteFilePath("relative.log")));
    EXPECT_EQ(opened[3].scheme(), "mailto");
}

// The real wait keeps the event loop running: a timer due during the wait fires.
TEST_F(UiServicesTest, RealWaitKeepsTheWindowsAlive)
{
    bool fired = false;
    QTimer::singleShot(5, [&] { fired = true; });
    QElapsedTimer clock;
    clock.start();
    // Waiting 40 ms has to keep events running, so the 5 ms timer fires, and the override cursor
    // is gone afterwards.
    m_ui.WaitWithWaitCursor(40);
    EXPECT_GE(clock.elapsed(), 40);
    EXPECT_TRUE(fired);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(FormatMessageText, InsertsAndPercentSigns)
{
    // %1 is replaced wherever it appears, %% becomes one %, and a % followed by more digits or at
    // the end of the text stays as it is.
    EXPECT_EQ(FormatMessageText("About %1", "Glimmerdrift"), "About Glimmerdrift");
    EXPECT_EQ(FormatMessageText("%1 and %1", "x"), "x and x");
    EXPECT_EQ(FormatMessageText("100%% %1", "x"), "100% x");
    EXPECT_EQ(FormatMessageText("%12 stays", "x"), "%12 stays");
    EXPECT_EQ(FormatMessageText("ends with %", "x"), "ends with %");
}

} // namespace
