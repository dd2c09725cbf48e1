// The about box, the hint dialog and the missing-link dialog on the real language libraries.

#include "AboutDlg.h"
#include "AppCommands.h"
#include "BuiltLanguages.h"
#include "DlgMessage.h"
#include "GetActiveSyncDlg.h"
#include "GlimmerdriftApp.h"
#include "HtmlHelp.h"
#include "ResourceHandler.h"
#include "StringTable.h"
#include "UIResourceIds.h"
#include "UiServices.h"
#include "UiTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace {

// Records what the dialogs open and how long they wait, instead of opening and waiting.
struct LaunchRecorder {
    // Each dialog then sees success from the launcher, but no URL is opened. The wait function
    // records the time asked for and the override cursor's shape at that moment, or the arrow
    // shape when no override cursor is set.
    LaunchRecorder()
    {
        UiServices().SetLauncher([this](const QUrl& url) {
            opened.push_back(url);
            return true;
        });
        UiServices().SetWaitFunction([this](int ms) {
            waits.push_back(ms);
            const QCursor* cursor = QApplication::overrideCursor();
            cursorsDuringWait.push_back(cursor ? cursor->shape() : Qt::ArrowCursor);
        });
    }
    std::vector<QUrl> opened;
    std::vector<int> waits;
    std::vector<Qt::CursorShape> cursorsDuringWait;
};

// Records the pages the dialogs ask the help viewer for, instead of showing them.
struct HelpPageRecorder {
    HelpPageRecorder()
    {
        // pages is static and shared by every recorder, so it is cleared here before each test.
        // The destructor removes the help function again.
        pages.clear();
        theApp.SetHtmlHelpFunction(&Record);
    }
    ~HelpPageRecorder() { theApp.SetHtmlHelpFunction(nullptr); }
    HelpPageRecorder(const HelpPageRecorder&) = delete;
    HelpPageRecorder& operator=(const HelpPageRecorder&) = delete;

    // For HH_DISPLAY_TOPIC with non-zero data, data holds a pointer to a UTF-16 page name, and
    // that name is recorded. Any other call is recorded as "command N". The returned pointer is
    // never null.
    static void* Record(void*, const char16_t*, std::uint32_t command, std::uintptr_t data)
    {
        pages.push_back(command == gd::desktop::HH_DISPLAY_TOPIC && data
                ? QString::fromStdU16String(reinterpret_cast<const char16_t*>(data))
                : QStringLiteral("command %1").arg(command));
        return &pages;
    }
    // The member is static because Record is installed as a plain function pointer and has no
    // object to write to.
    static inline std::vector<QString> pages;
};

// ---- About box ----

struct LinkColorCase {
    QColor face;
    QColor link;
};

class AboutLinkColorTest : public ::testing::TestWithParam<LinkColorCase> { };

// R + G + B/2 below 300 (blue counts half, halved as an integer) gives the light colour.
TEST_P(AboutLinkColorTest, FollowsTheFaceColour)
{
    // Worked examples: the classic face 212, 208, 200 gives 212 + 208 + 100 = 520, which is 300 or
    // more, so dark blue. The face 0, 0, 255 gives 0 + 0 + 127 = 127, which is below 300, so
    // light.
    EXPECT_EQ(CAboutDlg::LinkColor(GetParam().face), GetParam().link);
}

const QColor kLight(153, 153, 255);
const QColor kDarkBlue(0, 51, 255);

INSTANTIATE_TEST_SUITE_P(Faces, AboutLinkColorTest,
    ::testing::Values(LinkColorCase { QColor(0, 0, 0), kLight }, LinkColorCase { QColor(64, 64, 64), kLight },
        LinkColorCase { QColor(100, 100, 199), kLight }, // 299
        LinkColorCase { QColor(100, 100, 200), kDarkBlue }, // 300
        LinkColorCase { QColor(100, 100, 201), kDarkBlue }, // 300: 201/2 is 100
        LinkColorCase { QColor(0, 0, 255), kLight }, LinkColorCase { QColor(212, 208, 200), kDarkBlue }, // classic face
        LinkColorCase { QColor(239, 239, 239), kDarkBlue }), // Qt's face
    [](const ::testing::TestParamInfo<LinkColorCase>& c) {
        const QColor& face = c.param.face;
        // The name is built from the face's channels and the expected colour. For example, 0, 0,
        // 255 gives Face0_0_255_Light.
        return QStringLiteral("Face%1_%2_%3_%4")
            .arg(face.red())
            .arg(face.green())
            .arg(face.blue())
            .arg(c.param.link == kLight ? "Light" : "DarkBlue")
            .toStdString();
    });

class AboutDlgTest : public ::testing::Test {
protected:
    // The language is loaded first, then the launcher and the help function are installed.
    // Destruction runs in the opposite order.
    ScopedDialogTest m_test;
    LaunchRecorder m_launches;
    HelpPageRecorder m_help;
};

TEST_F(AboutDlgTest, TextsFromTheLibrary)
{
    ASSERT_TRUE(m_test.Loaded());
    CAboutDlg dialog;
    RunModal(dialog, [&](QDialog* window) {
        EXPECT_EQ(window->windowTitle(), "About Glimmerdrift");
        EXPECT_EQ(FindControl<QLabel>(window, ids::IDC_ABOUT_TITLE)->text(),
            "Glimmerdrift - Version " + CGlimmerdriftApp::GetAppVersion() + " ");
        EXPECT_EQ(FindControl<QLabel>(window, ids::IDC_ABOUT_MAKER)->text(), LoadString(ids::IDS_ABOUT_MAKER));
        EXPECT_EQ(FindControl<QLabel>(window, ids::IDC_MESSAGE_TEXT)->text(), QString());
        EXPECT_EQ(FindControl<QLabel>(window, ids::IDC_ABOUT_LINE_1004)->text(), LoadString(138));
        EXPECT_EQ(FindControl<QLabel>(window, ids::IDC_ABOUT_LINE_1005)->text(), LoadString(141));
        // The window draws the link itself, where the control keeps its place.
        EXPECT_TRUE(dialog.IsLinkReady());
        EXPECT_FALSE(FindControl<QLabel>(window, ids::IDC_ABOUT_MAKER)->isVisible());
        EXPECT_GT(dialog.GetLinkRect().width(), 0);
        QTest::keyClick(window, Qt::Key_Return);
    });
}

// The drawn link in both colours: the underline's pixels, on a dark face and on light grey.
TEST_F(AboutDlgTest, LinkIsDrawnInTheColourOfTheFace)
{
    ASSERT_TRUE(m_test.Loaded());
    for (const LinkColorCase& face :
        { LinkColorCase { QColor(40, 40, 48), kLight }, LinkColorCase { QColor(212, 208, 200), kDarkBlue } }) {
        SCOPED_TRACE(face.face.name().toStdString());
        CAboutDlg dialog;
        RunModal(dialog, [&](QDialog* window) {
            // Both the Button and Window roles get the face colour. The grab that follows shows
            // the link drawn over that face.
            QPalette palette = window->palette();
            palette.setColor(QPalette::Button, face.face);
            palette.setColor(QPalette::Window, face.face);
            window->setPalette(palette);
            const QImage picture = window->grab().toImage();
            const QRect link = dialog.GetLinkRect();
            const QFontMetrics metrics(FindControl<QLabel>(window, ids::IDC_ABOUT_MAKER)->font());
            // The underline is expected one font line height below the top of the link rectangle.
            const int underline = link.top() + metrics.height();
            // Pixels 2 in from the start and 2 before the end of the text must be the link colour.
            // A pixel 4 past the end must not be, which shows the underline stops where the text
            // stops.
            EXPECT_EQ(QColor(picture.pixel(link.left() + 2, underline)), face.link);
            const int textEnd = link.left() + metrics.horizontalAdvance(LoadString(ids::IDS_ABOUT_MAKER));
            EXPECT_EQ(QColor(picture.pixel(textEnd - 2, underline)), face.link);
            EXPECT_NE(QColor(picture.pixel(textEnd + 4, underline)), face.link); // the line ends with the text
            dialog.EndDialog(IDOK);
        });
    }
}

TEST_F(AboutDlgTest, HandOverTheWholeControlAndAClickBesideTheTextOpensThePage)
{
    ASSERT_TRUE(m_test.Loaded());
    CAboutDlg dialog;
    bool stillOpen = false;
    RunModal(dialog, [&](QDialog* window) {
        const QRect link = dialog.GetLinkRect();
        // The point is 2 pixels inside the right edge of the link rectangle. The assert makes sure
        // it lies past the end of the text, so the test checks the whole control and not just the
        // text.
        const QPoint besideText(link.right() - 2, link.center().y());
        ASSERT_GT(besideText.x(),
            link.left()
                + QFontMetrics(FindControl<QLabel>(window, ids::IDC_ABOUT_MAKER)->font())
                      .horizontalAdvance(LoadString(ids::IDS_ABOUT_MAKER)));

        const Qt::CursorShape before = window->cursor().shape();
        QTest::mouseMove(window, besideText);
        EXPECT_EQ(window->cursor().shape(), Qt::BitmapCursor); // the library's hand (cursor 180)
        // This point is 6 pixels above the link rectangle, so it is outside the control.
        QTest::mouseMove(window, QPoint(link.left() + 2, link.top() - 6));
        EXPECT_EQ(window->cursor().shape(), before); // the cursor it replaced

        QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(link.left() + 2, link.top() - 6));
        EXPECT_TRUE(m_help.pages.empty()); // outside the control: nothing
        QTest::mouseClick(window, Qt::LeftButton, {}, besideText);
        // The dialog is expected to stay open after the link is clicked.
        stillOpen = window->isVisible();
        dialog.EndDialog(IDOK);
    });
    // The page is one of the help file's, shown by the help viewer; no web page is opened.
    EXPECT_EQ(m_help.pages, std::vector<QString> { "index.html" });
    // The page name recorded above is the library's URL string, unchanged.
    EXPECT_EQ(LoadString(ids::IDS_ABOUT_MAKER_URL), "index.html");
    EXPECT_TRUE(m_launches.opened.empty());
    // No override cursor may be left behind after the dialog closes.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(stillOpen);
}

TEST_F(AboutDlgTest, AboutCommandShowsTheBox)
{
    ASSERT_TRUE(m_test.Loaded());
    bool shown = false;
    QTimer closer;
    // OnAppCommand blocks while the box is modal, so a 5 ms timer finds the active modal widget.
    // It identifies the box by an object name equal to the dialog id and rejects it to close it.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            shown = box->objectName() == QString::number(ids::IDD_ABOUTBOX);
            box->reject();
        }
    });
    closer.start(5);
    EXPECT_TRUE(OnAppCommand(ids::ID_APP_ABOUT));
    EXPECT_TRUE(shown);
    // Commands that are not the application's own return false.
    EXPECT_FALSE(OnAppCommand(ids::ID_CAPTURE)); // not the application's
}

// ---- Hint dialog ----

struct HintCase {
    bool showBox;
    bool ticked;
    std::uint32_t button; // IDOK or IDCANCEL
    bool doNotShowAgain;
};

class DlgMessageTest : public ::testing::TestWithParam<HintCase> {
protected:
    ScopedDialogTest m_test;
};

// Only OK reads the box; Cancel leaves the member false whatever the box showed.
TEST_P(DlgMessageTest, OkReadsTheBoxCancelDoesNot)
{
    ASSERT_TRUE(m_test.Loaded());
    // Across the cases, m_bDoNotShowAgain ends up true only when the box is shown and ticked and
    // OK is pressed.
    const HintCase c = GetParam();
    CDlgMessage dialog;
    dialog.m_nTextID = ids::IDS_DEVICECENTER_HINT;
    dialog.m_bShowCheckBox = c.showBox;
    const int result = RunModal(dialog, [&](QDialog* window) {
        EXPECT_EQ(window->windowTitle(), "Glimmerdrift");
        EXPECT_EQ(FindControl<QLabel>(window, ids::IDC_MESSAGE_TEXT)->text(), LoadString(ids::IDS_DEVICECENTER_HINT));
        auto* box = FindControl<QCheckBox>(window, ids::IDC_DONT_SHOW_AGAIN);
        // The box's visibility follows m_bShowCheckBox, and the box always starts unticked.
        EXPECT_EQ(box->isVisible(), c.showBox);
        EXPECT_FALSE(box->isChecked());
        box->setChecked(c.ticked);
        QTest::mouseClick(FindControl<QAbstractButton>(window, c.button), Qt::LeftButton);
    });
    // DoModal returns the id of the button that was clicked.
    EXPECT_EQ(result, static_cast<int>(c.button));
    EXPECT_EQ(dialog.m_bDoNotShowAgain, c.doNotShowAgain);
}

// The last case ticks a hidden box and presses Cancel, and the result is still false.
INSTANTIATE_TEST_SUITE_P(Closes, DlgMessageTest,
    ::testing::Values(HintCase { true, true, ids::IDOK, true }, HintCase { true, false, ids::IDOK, false },
        HintCase { true, true, ids::IDCANCEL, false }, HintCase { true, false, ids::IDCANCEL, false },
        HintCase { false, false, ids::IDOK, false }, HintCase { false, true, ids::IDCANCEL, false }),
    [](const ::testing::TestParamInfo<HintCase>& c) {
        // For example, a shown, ticked box closed with OK gives the name BoxTickedOk.
        return std::string(c.param.showBox ? "Box" : "NoBox") + (c.param.ticked ? "Ticked" : "Unticked")
            + (c.param.button == ids::IDOK ? "Ok" : "Cancel");
    });

TEST(DlgMessage, MissingTextKeepsTheGivenMessage)
{
    ScopedDialogTest test;
    ASSERT_TRUE(test.Loaded());
    CDlgMessage dialog;
    dialog.m_strMessage = "given";
    dialog.m_nTextID = 4711;
    // The label shows m_strMessage when no text is loaded for m_nTextID.
    RunModal(dialog, [&](QDialog* window) {
        EXPECT_EQ(FindControl<QLabel>(window, ids::IDC_MESSAGE_TEXT)->text(), "given");
        QTest::keyClick(window, Qt::Key_Escape);
    });
}

TEST(DlgMessage, WithoutALanguageLibraryThereIsNoDialog)
{
    ScopedDialogTest test;
    // After the resource handler is released, DoModal returns -1 without creating a window, and
    // the member keeps its false default.
    theApp.GetResourceHandler()->Release();
    CDlgMessage dialog;
    EXPECT_EQ(dialog.DoModal(), -1);
    EXPECT_EQ(dialog.GetSafeHwnd(), 0u);
    EXPECT_FALSE(dialog.m_bDoNotShowAgain);
}

// ---- Download dialog ----

struct SystemCase {
    bool newer;
    std::uint32_t headline;
    std::uint32_t okText;
    std::uint32_t target;
};

class GetActiveSyncDlgTest : public ::testing::TestWithParam<SystemCase> {
protected:
    void SetUp() override
    {
        // The three fields are saved here and put back in TearDown. A major version of 6 makes
        // IsVistaOrLater true, and the test asserts this against the case.
        m_saved = { theApp.m_bExtendedVersion, theApp.m_osVersion.majorVersion, theApp.m_bModernHost };
        theApp.m_bExtendedVersion = true;
        theApp.m_bModernHost = false;
        theApp.m_osVersion.majorVersion = GetParam().newer ? 6 : 5;
    }
    void TearDown() override
    {
        theApp.m_bExtendedVersion = std::get<0>(m_saved);
        theApp.m_osVersion.majorVersion = std::get<1>(m_saved);
        theApp.m_bModernHost = std::get<2>(m_saved);
    }
    ScopedDialogTest m_test;
    LaunchRecorder m_launches;
    HelpPageRecorder m_help;
    // The tuple order is the same in SetUp and TearDown: extended flag, major version, modern host
    // flag.
    std::tuple<bool, std::uint32_t, bool> m_saved;
};

TEST_P(GetActiveSyncDlgTest, OkShowsTheHelpPageEachTimeOnlyCancelCloses)
{
    ASSERT_TRUE(m_test.Loaded());
    const SystemCase c = GetParam();
    ASSERT_EQ(theApp.IsVistaOrLater(), c.newer);
    CGetActiveSyncDlg dialog;
    bool openAfterTwoClicks = false;
    // Pressing OK twice shows the help page twice and leaves the dialog open; only Cancel closes
    // it.
    const int result = RunModal(dialog, [&](QDialog* window) {
        EXPECT_EQ(window->windowTitle(), "Glimmerdrift - Version " + CGlimmerdriftApp::GetAppVersion() + " ");
        const auto* headline = FindControl<QLabel>(window, ids::IDC_GETSYNC_HEADLINE);
        EXPECT_EQ(headline->text(), LoadString(c.headline));
        EXPECT_EQ(headline->font().family(), "Times New Roman");
        EXPECT_EQ(headline->font().pixelSize(), 18);
        EXPECT_TRUE(headline->font().bold());
        auto* ok = FindControl<QAbstractButton>(window, ids::IDOK);
        EXPECT_EQ(ok->text(), LoadString(c.okText));
        QTest::mouseClick(ok, Qt::LeftButton);
        QTest::mouseClick(ok, Qt::LeftButton);
        openAfterTwoClicks = window->isVisible();
        QTest::mouseClick(FindControl<QAbstractButton>(window, ids::IDCANCEL), Qt::LeftButton);
    });
    EXPECT_TRUE(openAfterTwoClicks);
    EXPECT_EQ(result, IDCANCEL);
    // Each press shows the help page on connecting a device; nothing is downloaded.
    EXPECT_EQ(LoadString(c.target), "connecting.html");
    // There is one recorded page per OK press, both naming the page in the target string.
    EXPECT_EQ(m_help.pages, (std::vector<QString> { "connecting.html", "connecting.html" }));
    EXPECT_TRUE(m_launches.opened.empty());
}

// The pages the dialogs name are in every language's own help file: the real viewer shows them.
TEST(DialogHelpPages, EveryLanguageHasThem)
{
    // For each built language, the real HtmlHelpW opens that language's help file at each page
    // named by the three strings. A null return fails with the language and the string id.
    for (const std::string& code : BuiltLanguages()) {
        ScopedDialogTest test(code.c_str());
        ASSERT_TRUE(test.Loaded()) << code;
        const std::u16string file = BuiltHelpFile(QString::fromStdString(code)).toStdU16String();
        for (const std::uint32_t id : { ids::IDS_ABOUT_MAKER_URL, ids::IDS_GETSYNC_TARGET_OLD, ids::IDS_GETSYNC_TARGET_NEW }) {
            const std::u16string page = LoadString(id).toStdU16String();
            // The page name is passed as uintptr_t data, the same form HelpPageRecorder::Record
            // reads it back from.
            auto* viewer = static_cast<QWidget*>(gd::desktop::HtmlHelpW(
                nullptr, file.c_str(), gd::desktop::HH_DISPLAY_TOPIC, reinterpret_cast<std::uintptr_t>(page.c_str())));
            ASSERT_NE(viewer, nullptr) << code << ": string " << id << " names a page the help lacks";
            // Each viewer is closed before the next page is asked for.
            viewer->close();
        }
    }
}

// Each case gives the headline, OK-text and target string ids for one system. The test requires
// the target to be connecting.html in both cases.
INSTANTIATE_TEST_SUITE_P(Systems, GetActiveSyncDlgTest,
    ::testing::Values(SystemCase { true, 183, 190, 189 }, SystemCase { false, 186, 188, 187 }),
    [](const auto& system) { return std::string(system.param.newer ? "Newer" : "Older"); });

} // namespace
