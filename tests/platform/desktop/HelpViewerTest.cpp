// The help viewer on the real built help files, offscreen.

#include "BuiltLanguages.h"
#include "GlimmerdriftApp.h"
#include "HtmlHelp.h"
#include "ResourceHandler.h"
#include "StringTable.h"
#include "TestEnvironment.h"
#include "WidgetApplication.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

using namespace gd::desktop;

// Kept as std::u16string so that c_str() gives a null-terminated UTF-16 pointer for HtmlHelpW,
// valid for the whole run.
const std::u16string kEnglishHelp = BuiltHelpFile("EN").toStdU16String();
const std::u16string kGermanHelp = BuiltHelpFile("DE").toStdU16String();

class HelpViewerTest : public ::testing::Test {
protected:
    // Runs once, before the suite's first test; every test here builds widgets, so whatever
    // WidgetApplication sets up must exist first.
    static void SetUpTestSuite() { WidgetApplication(); }

    // HtmlHelpW returns the viewer or popup window as an untyped pointer, or null on failure, with
    // the errno left for HtmlHelpLastError; data carries either a number, such as a context
    // number, or the address of a record.
    static QWidget* Open(const std::u16string& file, std::uint32_t command, std::uintptr_t data = 0)
    {
        return static_cast<QWidget*>(HtmlHelpW(nullptr, file.c_str(), command, data));
    }
    static QTextBrowser* Page(QWidget* window) { return window->findChild<QTextBrowser*>("helpPage"); }
    static QString PageText(QWidget* window) { return Page(window)->document()->toPlainText(); }
    // The text colour of the page's first heading.
    static QColor HeadingColour(QTextBrowser* page)
    {
        // Only the first block's fragments are walked. Image fragments and whitespace-only text
        // are skipped, and the colour of the first real text is returned; an invalid QColor comes
        // back when there is none.
        for (auto it = page->document()->begin().begin(); !it.atEnd(); ++it)
            if (!it.fragment().charFormat().isImageFormat() && !it.fragment().text().trimmed().isEmpty())
                return it.fragment().charFormat().foreground().color();
        return {};
    }
    // Tab 0 is the contents, 1 the index and 2 the search, as the tests below expect for each
    // command.
    static int Tab(QWidget* window) { return window->findChild<QTabWidget*>()->currentIndex(); }
};

TEST_F(HelpViewerTest, ContentsOpenTheFirstPageWithItsPictureAndLinks)
{
    QWidget* window = Open(kEnglishHelp, HH_DISPLAY_TOC);
    ASSERT_NE(window, nullptr) << HtmlHelpLastError();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Glimmerdrift Help");
    EXPECT_EQ(Tab(window), 0);
    QTextBrowser* page = Page(window);
    // Pages inside the help file are addressed with the chm: scheme.
    EXPECT_EQ(page->source(), QUrl("chm:/index.html"));
    EXPECT_TRUE(PageText(window).contains("Welcome to Glimmerdrift"));

    // The picture and the style sheet of the page, named relative to it, come out of the help
    // file once the page is drawn.
    window->grab();
    // A text document may hold a loaded image resource as a QImage, a QPixmap or raw bytes, so all
    // three forms are turned into a QImage before the size is compared.
    const QVariant logo = page->document()->resource(QTextDocument::ImageResource, QUrl("images/logo.png"));
    const QImage picture = logo.typeId() == QMetaType::QImage ? logo.value<QImage>()
        : logo.typeId() == QMetaType::QPixmap                 ? logo.value<QPixmap>().toImage()
                                                              : QImage::fromData(logo.toByteArray());
    EXPECT_EQ(picture.size(), QSize(24, 24)) << logo.typeName();
    EXPECT_EQ(HeadingColour(page), QColor(0x1f, 0x6f, 0xd0)); // from the page's style sheet

    // Following a link of the page.
    page->setSource(page->source().resolved(QUrl("capturing.html")));
    // The relative name resolves against chm:/index.html, so the new source is
    // chm:/capturing.html.
    EXPECT_EQ(page->source(), QUrl("chm:/capturing.html"));
    EXPECT_TRUE(PageText(window).contains("Live mode"));

    // The contents tree has a single root with one child per page listed under it.
    auto* contents = window->findChild<QTreeWidget*>("helpContents");
    ASSERT_EQ(contents->topLevelItemCount(), 1);
    EXPECT_EQ(contents->topLevelItem(0)->childCount(), 7);
}

TEST_F(HelpViewerTest, IndexAndSearch)
{
    // HH_DISPLAY_INDEX opens the viewer on the index tab.
    QWidget* window = Open(kEnglishHelp, HH_DISPLAY_INDEX);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(Tab(window), 1);
    auto* index = window->findChild<QListWidget*>("helpIndex");
    ASSERT_GT(index->count(), 10);
    const auto firewall = index->findItems("Firewall", Qt::MatchExactly);
    ASSERT_EQ(firewall.size(), 1);
    // The signal is emitted directly instead of simulating a mouse click, which runs the viewer's
    // handler for a clicked index entry.
    emit index->itemClicked(firewall.first());
    EXPECT_EQ(Page(window)->source(), QUrl("chm:/troubleshooting.html"));

    const std::u16string query = u"trash";
    HelpSearchRecord search;
    search.query = query.c_str();
    search.execute = 1;
    // The query pointer refers into the u16string above, which must outlive the call. A second
    // command for the same file returns the already open window and switches it to the search tab;
    // execute set to 1 runs the search at once.
    ASSERT_EQ(Open(kEnglishHelp, HH_DISPLAY_SEARCH, reinterpret_cast<std::uintptr_t>(&search)), window);
    EXPECT_EQ(Tab(window), 2);
    auto* results = window->findChild<QListWidget*>("helpSearchResults");
    ASSERT_GE(results->count(), 1);
    EXPECT_EQ(results->item(0)->text(), "Managing captures");
}

TEST_F(HelpViewerTest, GermanHelpAndContextNumbers)
{
    // Context number 143 leads to the settings page of the German file.
    QWidget* window = Open(kGermanHelp, HH_HELP_CONTEXT, 143);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Glimmerdrift-Hilfe");
    EXPECT_EQ(Page(window)->source(), QUrl("chm:/settings.html"));
    EXPECT_TRUE(PageText(window).contains("Aufnahmeordner"));
    // A context number the file does not know gives no window and EINVAL.
    EXPECT_EQ(Open(kGermanHelp, HH_HELP_CONTEXT, 999), nullptr);
    EXPECT_EQ(HtmlHelpLastError(), static_cast<std::uint32_t>(EINVAL));
}

TEST_F(HelpViewerTest, PopupAtTheGivenPoint)
{
    const std::u16string text = u"Popup help text";
    HelpPopupRecord record;
    record.text = text.c_str();
    record.position = { 120, 340 };
    // No help file is needed for a text popup; its frame's top-left corner lands exactly on the
    // record's position.
    auto* popup = static_cast<QWidget*>(
        HtmlHelpW(nullptr, nullptr, HH_DISPLAY_TEXT_POPUP, reinterpret_cast<std::uintptr_t>(&record)));
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->frameGeometry().topLeft(), QPoint(120, 340));
    EXPECT_EQ(popup->findChild<QLabel*>()->text(), "Popup help text");
    popup->close();
}

TEST_F(HelpViewerTest, WinHelpPopupShowsTheStringAtTheStoredPoint)
{
    ScopedTestHome home;
    const QString prefix = "Glimmerdrift_";
    // Loading the German resource library makes LoadString return German text, so the popup's
    // label can be compared with string 61207.
    ASSERT_EQ(theApp.GetResourceHandler()->LoadResourceDllFromPath(BuiltLanguageLibrary("DE")), 0);
    theApp.m_strHelpPath = QString::fromStdU16String(kGermanHelp);
    theApp.m_ptHelpPopup = QPoint(300, 410);
    // WinHelp takes the help path and the popup point from the fields set just above.
    theApp.WinHelp(61207, 8);
    QWidget* popup = nullptr;
    // WinHelp returns no window, so the popup is looked up among the top-level widgets by its
    // object name.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == "helpTextPopup" && widget->isVisible())
            popup = widget;
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->frameGeometry().topLeft(), QPoint(300, 410));
    EXPECT_EQ(popup->findChild<QLabel*>()->text(), LoadString(61207));
    EXPECT_TRUE(LoadString(61207).startsWith("Das Bildformat"));
    popup->close();
    // The resource library loaded at the start of this test is released at its end.
    theApp.GetResourceHandler()->Release();
}

TEST_F(HelpViewerTest, MissingOrBrokenFilesGiveNoWindow)
{
    ScopedTestHome home;
    // A missing file gives no window and ENOENT.
    const std::u16string missing = (home.Root() + "/None_EN.chm").toStdU16String();
    EXPECT_EQ(Open(missing, HH_DISPLAY_TOC), nullptr);
    EXPECT_EQ(HtmlHelpLastError(), static_cast<std::uint32_t>(ENOENT));

    QFile junk(home.Root() + "/Junk_EN.chm");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // Four kilobytes of one repeated byte exist on disk but are no help file, which gives EINVAL
    // instead of ENOENT.
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    EXPECT_EQ(Open(junk.fileName().toStdU16String(), HH_DISPLAY_TOC), nullptr);
    EXPECT_EQ(HtmlHelpLastError(), static_cast<std::uint32_t>(EINVAL));
}

} // namespace
