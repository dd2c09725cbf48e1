// The settings sheet on the English language library: what its pages show for the stored
// settings, what OK stores and Cancel does not, the capture cache folder's completion, Show
// log, Browse and the help popups of the General page's controls.

#include "Folders.h"
#include "GlimmerdriftApp.h"
#include "HtmlHelp.h"
#include "PropSheetSettings.h"
#include "RegistrySettings.h"
#include "StringTable.h"
#include "UIResourceIds.h"
#include "UiServices.h"
#include "UiTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// An ASSERT inside a void helper leaves only this function, not the calling test. The id is
// streamed into the failure message.
void Press(QDialog* window, std::uint32_t buttonId)
{
    auto* button = FindControl<QAbstractButton>(window, buttonId);
    ASSERT_NE(button, nullptr) << buttonId;
    button->click();
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // Truncate makes a shorter write replace the file completely, with no tail left from longer
    // earlier contents.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

// The popups the help viewer was asked to show.
struct Popup {
    std::u16string text;
    QPoint position;
};
// A global, because RecordPopup is installed as a plain function pointer and has no context of its
// own.
std::vector<Popup> g_popups;

// Only text-popup commands are recorded. For those, `data` is read as a pointer to a
// HelpPopupRecord. Each call returns a non-null value.
void* RecordPopup(void*, const char16_t*, std::uint32_t command, std::uintptr_t data)
{
    if (command == gd::desktop::HH_DISPLAY_TEXT_POPUP) {
        const auto* popup = reinterpret_cast<const gd::desktop::HelpPopupRecord*>(data);
        g_popups.push_back({ popup->text, QPoint(popup->position.x, popup->position.y) });
    }
    return reinterpret_cast<void*>(1);
}

class SettingsSheetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dialogs.Loaded());
        // URLs the sheet asks to open are recorded and reported as opened instead of being opened.
        UiServices().SetLauncher([this](const QUrl& url) {
            m_opened.push_back(url);
            return true;
        });
    }

    // Runs a fresh sheet: `act` on its window, then the button `end`. Returns the end code.
    int Run(const std::function<void(QDialog* window)>& act, std::uint32_t end = ids::IDOK)
    {
        // A new sheet on each call reads the stored settings afresh. Pressing `end` inside the
        // callback ends the modal run whose code is returned.
        CPropSheetSettings sheet;
        return RunModal(sheet, [&](QDialog* window) {
            act(window);
            Press(window, end);
        });
    }

    ScopedDialogTest m_dialogs;
    // Cleared by each test before use, since one test may run the sheet several times.
    std::vector<QUrl> m_opened;
};

TEST_F(SettingsSheetTest, OpensWithItsCaptionBothPagesOkCancelAndTheHelpButton)
{
    const int result = Run(
        [](QDialog* window) {
            EXPECT_EQ(window->windowTitle(), LoadString(ids::IDS_SETTINGS_CAPTION));
            EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
            const auto* tabs = window->findChild<QTabWidget*>();
            ASSERT_NE(tabs, nullptr);
            ASSERT_EQ(tabs->count(), 2);
            EXPECT_EQ(tabs->tabText(0), LoadString(ids::IDS_PAGE_GENERAL));
            // The second tab's title is compared with a literal, not with a string-table entry.
            EXPECT_EQ(tabs->tabText(1), "Live Mode");
            EXPECT_EQ(tabs->currentIndex(), 0);
            // No Apply: the buttons are OK and Cancel.
            QStringList buttons;
            // Object names of all push buttons are sorted as text, so the check does not depend on
            // creation order.
            for (const QAbstractButton* button : window->findChildren<QAbstractButton*>())
                if (qobject_cast<const QPushButton*>(button))
                    buttons << button->objectName();
            buttons.sort();
            EXPECT_EQ(buttons.join(','), QString("1,1001,1034,2"));
        },
        ids::IDCANCEL);
    EXPECT_EQ(result, ids::IDCANCEL);
}

TEST_F(SettingsSheetTest, DetailedLoggingShowsLogLevelAboveOneAndOkStoresThreeOrOne)
{
    struct Case {
        std::int32_t level;
        bool ticked;
        std::int32_t stored;
    };
    // Compared unsigned: a negative level counts as above 1.
    for (const Case& c : { Case { 0, false, 1 }, Case { 1, false, 1 }, Case { 2, true, 3 }, Case { 3, true, 3 },
             Case { -1, true, 3 } }) {
        SCOPED_TRACE(c.level);
        theSettings.SetInt(SettingId::LogLevel, c.level);
        // The format index is set and checked again to show that OK stores it back as it was.
        theSettings.SetInt(SettingId::FormatIndex, 3);
        EXPECT_EQ(Run([&](QDialog* window) {
            EXPECT_EQ(FindControl<QCheckBox>(window, ids::IDC_DETAILED_LOG)->isChecked(), c.ticked);
        }),
            ids::IDOK);
        EXPECT_EQ(theSettings.GetInt(SettingId::LogLevel), c.stored);
        EXPECT_EQ(theSettings.GetInt(SettingId::FormatIndex), 3);
    }

    // Ticked or cleared by the user.
    theSettings.SetInt(SettingId::LogLevel, 1);
    Run([](QDialog* window) { FindControl<QCheckBox>(window, ids::IDC_DETAILED_LOG)->setChecked(true); });
    EXPECT_EQ(theSettings.GetInt(SettingId::LogLevel), 3);
    Run([](QDialog* window) { FindControl<QCheckBox>(window, ids::IDC_DETAILED_LOG)->setChecked(false); });
    EXPECT_EQ(theSettings.GetInt(SettingId::LogLevel), 1);
}

// CompleteCacheFolder is static, so no sheet or fixture is needed.
TEST(CacheFolderCompletion, AppendsCaptureCacheOnceWithOneSeparator)
{
    struct Case {
        const char* folder;
        const char* completed;
    };
    // "/CaptureCache" is appended unless the path already ends in that name, compared
    // case-sensitively. A trailing separator is not doubled, and an empty folder gives the bare
    // name.
    for (const Case& c : {
             Case { "/home/me/Shots", "/home/me/Shots/CaptureCache" },
             Case { "/home/me/Shots/", "/home/me/Shots/CaptureCache" },
             Case { "/", "/CaptureCache" },
             Case { "/home/me/CaptureCache", "/home/me/CaptureCache" },
             Case { "/home/me/CaptureCache/Old", "/home/me/CaptureCache/Old/CaptureCache" },
             Case { "/home/me/MyCaptureCache", "/home/me/MyCaptureCache" }, // ends in the name
             Case { "/home/me/capturecache", "/home/me/capturecache/CaptureCache" }, // case counts
             Case { "relative", "relative/CaptureCache" },
             Case { "", "CaptureCache" },
         }) {
        SCOPED_TRACE(c.folder);
        const QString once = CPropPageGeneral::CompleteCacheFolder(c.folder);
        EXPECT_EQ(once, c.completed);
        // Completing a completed path changes nothing, because the result always ends in the name.
        EXPECT_EQ(CPropPageGeneral::CompleteCacheFolder(once), once);
    }
}

TEST_F(SettingsSheetTest, OkStoresTheFolderCompletedAsTyped)
{
    theSettings.SetString(SettingId::CaptureCache, "/home/me/Shots");
    Run([](QDialog* window) {
        auto* folder = FindControl<QLineEdit>(window, ids::IDC_CACHE_FOLDER);
        EXPECT_EQ(folder->text(), "/home/me/Shots"); // shown as stored, completed only on OK
    });
    EXPECT_EQ(theSettings.GetString(SettingId::CaptureCache), "/home/me/Shots/CaptureCache");

    // Nothing is checked: a folder that does not exist is stored as well.
    Run([](QDialog* window) { FindControl<QLineEdit>(window, ids::IDC_CACHE_FOLDER)->setText("/nowhere/at all/"); });
    EXPECT_EQ(theSettings.GetString(SettingId::CaptureCache), "/nowhere/at all/CaptureCache");
}

// A stored folder too long to be read shows as empty, and OK keeps it unless one is entered.
TEST_F(SettingsSheetTest, OkKeepsAFolderTooLongToShowUnlessOneIsEntered)
{
    // A 300-character folder name makes the stored path too long to read. The sheet then shows an
    // empty field.
    const QString mine = "/home/me/" + QString(300, 'x');
    theSettings.SetString(SettingId::CaptureCache, mine);
    Run([](QDialog* window) { EXPECT_EQ(FindControl<QLineEdit>(window, ids::IDC_CACHE_FOLDER)->text(), ""); });
    // After OK the flag is still set and reading still gives an empty string, so the empty field
    // did not overwrite the stored path.
    EXPECT_TRUE(theSettings.IsStoredTextTooLong(SettingId::CaptureCache));
    EXPECT_EQ(theSettings.GetString(SettingId::CaptureCache), "");

    Run([](QDialog* window) { FindControl<QLineEdit>(window, ids::IDC_CACHE_FOLDER)->setText("/home/me/Shots"); });
    EXPECT_EQ(theSettings.GetString(SettingId::CaptureCache), "/home/me/Shots/CaptureCache");
}

TEST_F(SettingsSheetTest, FormatListShowsTheFiveFormatsAndStoresTheSelectedIndex)
{
    theSettings.SetInt(SettingId::FormatIndex, 1);
    Run([](QDialog* window) {
        auto* formats = FindControl<QComboBox>(window, ids::IDC_FORMAT);
        ASSERT_EQ(formats->count(), 5);
        // String ids of the five entries, in list order, which is not ascending.
        const std::uint32_t texts[] = { 151, 152, 154, 153, 155 };
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(formats->itemText(i), LoadString(texts[i])) << i;
        EXPECT_EQ(formats->currentIndex(), 1);
        formats->setCurrentIndex(2);
    });
    EXPECT_EQ(theSettings.GetInt(SettingId::FormatIndex), 2);

    // An index the list lacks selects nothing, and OK without a choice stores -1.
    for (const std::int32_t stored : { 5, -1, 1000 }) {
        SCOPED_TRACE(stored);
        theSettings.SetInt(SettingId::FormatIndex, stored);
        Run([](QDialog* window) { EXPECT_EQ(FindControl<QComboBox>(window, ids::IDC_FORMAT)->currentIndex(), -1); });
        EXPECT_EQ(theSettings.GetInt(SettingId::FormatIndex), -1);
    }
}

TEST_F(SettingsSheetTest, BrowseFillsTheCompletedFolderAndOnlyOkStoresIt)
{
    theSettings.SetString(SettingId::CaptureCache, "/old/CaptureCache");
    theSettings.SetInt(SettingId::LogLevel, 1);
    // The folder dialog cancelled, then a folder chosen; what the user ticked meanwhile stays.
    UiServices().AnswerNextFileDialog(std::nullopt);
    UiServices().AnswerNextFileDialog(QString("/data/shots"));
    const int result = Run(
        [](QDialog* window) {
            auto* folder = FindControl<QLineEdit>(window, ids::IDC_CACHE_FOLDER);
            FindControl<QCheckBox>(window, ids::IDC_DETAILED_LOG)->setChecked(true);
            Press(window, ids::IDC_BROWSE);
            EXPECT_EQ(folder->text(), "/old/CaptureCache");
            Press(window, ids::IDC_BROWSE);
            EXPECT_EQ(folder->text(), "/data/shots/CaptureCache");
            EXPECT_TRUE(FindControl<QCheckBox>(window, ids::IDC_DETAILED_LOG)->isChecked());
        },
        ids::IDCANCEL);
    EXPECT_EQ(result, ids::IDCANCEL);
    // Cancel stores nothing, neither the browsed folder nor the ticked box.
    EXPECT_EQ(theSettings.GetString(SettingId::CaptureCache), "/old/CaptureCache");
    EXPECT_EQ(theSettings.GetInt(SettingId::LogLevel), 1);

    UiServices().AnswerNextFileDialog(QString("/data/shots"));
    Run([](QDialog* window) { Press(window, ids::IDC_BROWSE); });
    EXPECT_EQ(theSettings.GetString(SettingId::CaptureCache), "/data/shots/CaptureCache");
}

TEST_F(SettingsSheetTest, ShowLogOpensAFreshCopyOfTheLogStartUpWrites)
{
    const QString folder = gd::desktop::PrivateTempFolder();
    ASSERT_FALSE(folder.isEmpty());
    struct Case {
        const char* setting; // nullptr: the default
        const char* file;
    };
    for (const Case& c : { Case { nullptr, "Glimmerdrift.log" }, Case { "", "Tail.log" }, Case { "mine", "mine" } }) {
        SCOPED_TRACE(c.file);
        if (c.setting)
            theSettings.SetString(SettingId::LogFileName, c.setting);
        ASSERT_EQ(CGlimmerdriftApp::GetLogFileName(), c.file); // the name start-up opens
        // The log path is formed by plain concatenation of the folder and the name.
        const QString log = folder + c.file;
        WriteFile(log, QByteArray("first line\r\nsecond line\r\n"));
        // The older copy is longer than the log. This shows Show log replaces the copy's whole
        // contents.
        WriteFile(log + ".txt", QByteArray("an older, longer copy of the log\r\n...\r\n...\r\n"));
        m_opened.clear();
        Run([](QDialog* window) { Press(window, ids::IDC_SHOW_LOG); }, ids::IDCANCEL);
        EXPECT_EQ(ReadFileBytes(log + ".txt"), QByteArray("first line\r\nsecond line\r\n"));
        ASSERT_EQ(m_opened.size(), 1u);
        // The launcher is given the file URL of the copy, not of the log itself.
        EXPECT_EQ(m_opened[0], QUrl::fromLocalFile(log + ".txt"));
    }

    // Without a log there is nothing to copy, and nothing opens.
    QFile::remove(folder + "mine");
    QFile::remove(folder + "mine.txt");
    m_opened.clear();
    Run([](QDialog* window) { Press(window, ids::IDC_SHOW_LOG); }, ids::IDCANCEL);
    EXPECT_TRUE(m_opened.empty());
    EXPECT_FALSE(QFile::exists(folder + "mine.txt"));
}

TEST_F(SettingsSheetTest, HelpOnEachControlShowsItsPopupAtTheControlsCentre)
{
    // The list is global and outlives tests, so it is cleared first.
    g_popups.clear();
    // Routes help calls to RecordPopup until it is reset to nullptr after the run.
    theApp.SetHtmlHelpFunction(&RecordPopup);
    struct Case {
        std::uint32_t control;
        std::uint32_t text;
    };
    const Case cases[] = {
        { ids::IDC_DETAILED_LOG, 61206 },
        { ids::IDC_SHOW_LOG, 61205 },
        { ids::IDC_CACHE_FOLDER, 61208 },
        { ids::IDC_BROWSE, 61204 },
        { ids::IDC_FORMAT, 61207 },
    };
    std::vector<Popup> expected;
    Run(
        [&](QDialog* window) {
            for (const Case& c : cases) {
                QWidget* control = FindControl(window, c.control);
                // The expected place is the control's centre in global coordinates. For example,
                // an 80×20 control gives local (40, 10) mapped to the screen.
                const QPoint centre = control->mapToGlobal(QPoint(control->width() / 2, control->height() / 2));
                const std::u16string text = LoadString(c.text).toStdU16String();
                // F1 with the focus on the control, then a click in question-mark mode.
                control->setFocus();
                QTest::keyClick(control, Qt::Key_F1);
                // The click is at local (1, 1), yet both requests are expected at the centre, so
                // the popup's place does not follow the click point.
                QHelpEvent click(QEvent::WhatsThis, QPoint(1, 1), control->mapToGlobal(QPoint(1, 1)));
                QApplication::sendEvent(control, &click);
                EXPECT_TRUE(click.isAccepted());
                expected.push_back({ text, centre });
                expected.push_back({ text, centre });
            }
        },
        ids::IDCANCEL);
    theApp.SetHtmlHelpFunction(nullptr);
    ASSERT_EQ(g_popups.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(g_popups[i].text, expected[i].text) << i;
        EXPECT_EQ(g_popups[i].position, expected[i].position) << i;
    }
    // Help on a control hands the popup's place to the application.
    EXPECT_EQ(theApp.m_ptHelpPopup, expected.back().position);
}

TEST_F(SettingsSheetTest, LiveModePageShowsAndStoresCapturesPerSecondWithinOneToThirty)
{
    struct Case {
        std::int32_t stored;
        int shown;
    };
    // Stored values are clamped into 1 to 30 for display: 0 and -4 show 1, 31 shows 30. OK then
    // stores the shown value.
    for (const Case& c : { Case { 2, 2 }, Case { 30, 30 }, Case { 0, 1 }, Case { -4, 1 }, Case { 31, 30 } }) {
        SCOPED_TRACE(c.stored);
        theSettings.SetInt(SettingId::CapturesPerSecond, c.stored);
        Run([&](QDialog* window) {
            const auto* rate = FindControl<QSpinBox>(window, ids::IDC_CAPTURES_PER_SECOND);
            ASSERT_NE(rate, nullptr);
            EXPECT_EQ(rate->value(), c.shown);
            EXPECT_EQ(rate->minimum(), 1);
            EXPECT_EQ(rate->maximum(), 30);
        });
        EXPECT_EQ(theSettings.GetInt(SettingId::CapturesPerSecond), c.shown);
    }

    Run([](QDialog* window) {
        // Switching to the Live Mode tab first shows the value is stored whether or not that page
        // was opened.
        window->findChild<QTabWidget*>()->setCurrentIndex(1);
        FindControl<QSpinBox>(window, ids::IDC_CAPTURES_PER_SECOND)->setValue(12);
    });
    EXPECT_EQ(theSettings.GetInt(SettingId::CapturesPerSecond), 12);
    // The value is changed without opening the page, then Cancel is pressed, so 12 must remain.
    Run([](QDialog* window) { FindControl<QSpinBox>(window, ids::IDC_CAPTURES_PER_SECOND)->setValue(5); },
        ids::IDCANCEL);
    EXPECT_EQ(theSettings.GetInt(SettingId::CapturesPerSecond), 12);
}

} // namespace
