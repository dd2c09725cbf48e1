// Checks over the built language libraries: each must answer every id the program asks for.

#include "BuiltLanguages.h"
#include "LanguageResources.h"
#include "ResourceHandler.h"
#include "ResourceWidgets.h"
#include "StringTable.h"
#include "UIResourceIds.h"
#include "WidgetApplication.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QTabBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace {

// Names each instance after its language code, so the instance for "DE" is reported as DE.
std::string LanguageName(const ::testing::TestParamInfo<std::string>& language)
{
    return language.param;
}

// Runs every check once per built language library, loaded into the handler by SetUp; the loaders
// the tests call take no handler, so they read whatever library is loaded there.
class LanguageDataTest : public ::testing::TestWithParam<std::string> {
protected:
    // The widget application exists once for the whole suite, before any dialog, menu bar or
    // pixmap is built.
    static void SetUpTestSuite() { WidgetApplication(); }
    void SetUp() override
    {
        ASSERT_EQ(m_handler.LoadResourceDllFromPath(BuiltLanguageLibrary(QString::fromStdString(GetParam()))), 0);
    }

    const QString m_prefix = "Glimmerdrift_";
    // m_prefix is declared before m_handler, so it is already constructed when the handler is
    // built from it; swapping the two declarations would pass an unconstructed string.
    CResourceHandler m_handler { m_prefix };
};

// Depth-first over the menu tree; an entry with id 0 adds nothing itself, but its sub-items are
// still visited.
void CollectCommands(const std::vector<MenuEntry>& entries, std::set<std::uint32_t>& ids)
{
    for (const MenuEntry& entry : entries) {
        if (entry.id != 0)
            ids.insert(entry.id);
        CollectCommands(entry.items, ids);
    }
}

// The access key of a menu text: the character after the first single '&'.
QChar AccessKey(const QString& text)
{
    // A doubled '&' is a literal ampersand and is stepped over: for "&&Save &As", i=0 sees "&&"
    // and moves past it, and the '&' at index 7 returns 'a'; a '&' in the last position never
    // counts, and no key gives a null QChar.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '&' && text[i + 1] != '&')
            return text[i + 1].toLower();
        if (text[i] == '&')
            ++i;
    }
    return {};
}

// Keys must be unique among siblings only, since each submenu gets a fresh set named by its
// parent's text; only the text before the first tab is searched, and separators need no key.
void CheckAccessKeys(const std::vector<MenuEntry>& entries, const QString& where)
{
    std::set<QChar> keys;
    for (const MenuEntry& entry : entries) {
        if (entry.separator)
            continue;
        const QChar key = AccessKey(entry.text.section('\t', 0, 0));
        EXPECT_FALSE(key.isNull()) << "no access key: " << entry.text.toStdString();
        EXPECT_TRUE(keys.insert(key).second)
            << "access key used twice in " << where.toStdString() << ": " << entry.text.toStdString();
        CheckAccessKeys(entry.items, entry.text);
    }
}

TEST_P(LanguageDataTest, EveryStringTheProgramAsksFor)
{
    // Each string must have something left after trimming, so a string of only spaces fails like a
    // missing one.
    for (const std::uint32_t id : ids::kStringIds)
        EXPECT_FALSE(LoadString(id).trimmed().isEmpty()) << "string " << id;
    // Status-bar prompt and tooltip of every menu command.
    for (const std::uint32_t id : ids::kMainMenuCommands)
        EXPECT_TRUE(LoadString(id).contains('\n')) << "prompt of command " << id;
}

TEST_P(LanguageDataTest, SaveFormatTexts)
{
    // Extensions must match exactly, while each description needs only to end with its pattern, so
    // the words before it may be translated; ids 165 to 169 and 151 to 155 list the formats in the
    // same order.
    const std::pair<std::uint32_t, const char*> extensions[]
        = { { 165, ".bmp" }, { 166, ".png" }, { 167, ".gif" }, { 168, ".jpg" }, { 169, ".jpeg" } };
    for (const auto& [id, text] : extensions)
        EXPECT_EQ(LoadString(id), QString(text)) << id;
    const std::pair<std::uint32_t, const char*> descriptions[]
        = { { 151, "(*.bmp)" }, { 152, "(*.png)" }, { 153, "(*.gif)" }, { 154, "(*.jpg)" }, { 155, "(*.jpeg)" } };
    for (const auto& [id, pattern] : descriptions)
        EXPECT_TRUE(LoadString(id).endsWith(pattern)) << id << ": " << LoadString(id).toStdString();
}

TEST_P(LanguageDataTest, SameStringIdsInEveryLanguage)
{
    // Only the sets of ids in table 0 are compared, not their texts; the EN instance compares
    // English with itself.
    const auto ours = ParseStringTable(*LoadResourceData(ResourceKind::StringTable, 0));
    // From here to the end of this test the handler holds the English library, not the instance's
    // own.
    m_handler.Release();
    ASSERT_EQ(m_handler.LoadResourceDllFromPath(BuiltLanguageLibrary("EN")), 0);
    const auto english = ParseStringTable(*LoadResourceData(ResourceKind::StringTable, 0));
    std::set<std::uint32_t> a, b;
    for (const auto& entry : ours)
        a.insert(entry.first);
    for (const auto& entry : english)
        b.insert(entry.first);
    EXPECT_EQ(a, b);
}

TEST_P(LanguageDataTest, MainMenuHoldsEveryCommand)
{
    // The bar built from the same resource must have one top-level action per top entry, and the
    // Copy action is found by an object name equal to its command number.
    const auto menu = LoadMenuResource(ids::IDR_MAINFRAME);
    ASSERT_TRUE(menu);
    std::set<std::uint32_t> commands;
    CollectCommands(*menu, commands);
    for (const std::uint32_t id : ids::kMainMenuCommands)
        EXPECT_TRUE(commands.count(id)) << "command " << id << " missing from menu 128";
    CheckAccessKeys(*menu, "the menu bar");

    QMenuBar bar;
    ASSERT_TRUE(LoadMenuIntoBar(&bar, ids::IDR_MAINFRAME));
    EXPECT_EQ(bar.actions().size(), static_cast<qsizetype>(menu->size()));
    QAction* copy = bar.findChild<QAction*>(QString::number(ids::ID_EDIT_COPY));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(CommandIdOf(copy), ids::ID_EDIT_COPY);
}

TEST_P(LanguageDataTest, AcceleratorsMatchTheMenu)
{
    const auto menu = LoadMenuResource(ids::IDR_MAINFRAME);
    ASSERT_TRUE(menu);
    std::set<std::uint32_t> commands;
    CollectCommands(*menu, commands);
    // Every accelerator must be non-empty, reach a command present in the main menu, and be bound
    // only once.
    const auto keys = LoadAccelerators(ids::IDR_MAINFRAME);
    ASSERT_FALSE(keys.empty());
    std::set<QKeySequence> seen;
    for (const auto& [sequence, command] : keys) {
        EXPECT_FALSE(sequence.isEmpty());
        EXPECT_TRUE(commands.count(command)) << command;
        EXPECT_TRUE(seen.insert(sequence).second) << sequence.toString().toStdString();
    }
}

TEST_P(LanguageDataTest, ContextMenu)
{
    const auto popup = LoadPopupMenu(ids::IDR_CONTEXT_MENU, 0);
    ASSERT_NE(popup, nullptr);
    EXPECT_GE(popup->actions().size(), 3);
    EXPECT_NE(popup->findChild<QAction*>(QString::number(ids::ID_EDIT_COPY)), nullptr);
    // Access keys are checked on the first popup of the context menu resource, the same one
    // LoadPopupMenu takes with index 0.
    CheckAccessKeys(LoadMenuResource(ids::IDR_CONTEXT_MENU)->front().items, "the context menu");
}

// Texts must neither be cut off nor run into each other, in any language.
void CheckLayout(QWidget* dialog, std::uint32_t templateId)
{
    // Sizing and showing first gives every child its final geometry; before that, widths and
    // heights would not reflect the layout.
    dialog->adjustSize();
    dialog->show();
    QList<QWidget*> leaves;
    for (QWidget* widget : dialog->findChildren<QWidget*>()) {
        // Parts Qt makes inside a control (a spin box's edit field) are the control's to size.
        if (!widget->isVisible() || widget->objectName().startsWith("qt_"))
            continue;
        const std::string name = widget->objectName().toStdString() + " in " + std::to_string(templateId);
        // A wrapping label needs enough height for its width, while a single-line label needs its
        // full hinted width; group boxes are checked for width only and are left out of the
        // overlap test, since controls sit inside them.
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            if (label->wordWrap())
                EXPECT_GE(label->height(), label->heightForWidth(label->width())) << name;
            else
                EXPECT_GE(label->width(), label->sizeHint().width()) << name;
            leaves << widget;
        } else if (qobject_cast<QAbstractButton*>(widget) || qobject_cast<QComboBox*>(widget)
            || qobject_cast<QLineEdit*>(widget) || qobject_cast<QAbstractSpinBox*>(widget)
            || qobject_cast<QProgressBar*>(widget)) {
            EXPECT_GE(widget->width(), widget->minimumSizeHint().width()) << name;
            EXPECT_GE(widget->height(), widget->minimumSizeHint().height()) << name;
            leaves << widget;
        } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            EXPECT_GE(group->width(), group->minimumSizeHint().width()) << name;
        }
    }
    // Every pair of leaves is compared once, skipping pairs where one contains the other.
    for (qsizetype i = 0; i < leaves.size(); ++i)
        for (qsizetype j = i + 1; j < leaves.size(); ++j) {
            if (leaves[i]->isAncestorOf(leaves[j]) || leaves[j]->isAncestorOf(leaves[i]))
                continue;
            // mapTo(dialog, QPoint()) gives the top-left corner in dialog coordinates, so widgets
            // under different parents are compared on one plane.
            const QRect a(leaves[i]->mapTo(dialog, QPoint()), leaves[i]->size());
            const QRect b(leaves[j]->mapTo(dialog, QPoint()), leaves[j]->size());
            EXPECT_FALSE(a.intersects(b)) << leaves[i]->objectName().toStdString() << " overlaps "
                                          << leaves[j]->objectName().toStdString() << " in " << templateId;
        }
    dialog->hide();
}

TEST_P(LanguageDataTest, EveryDialogWithEveryControl)
{
    for (const ids::DialogControls& dialog : ids::kDialogs) {
        const auto widget = LoadDialogTemplate(dialog.templateId);
        ASSERT_NE(widget, nullptr) << "dialog " << dialog.templateId;
        for (const std::uint32_t control : dialog.controls) {
            // A control id of 0 in the list is skipped rather than looked up.
            if (control == 0)
                continue;
            EXPECT_NE(FindControl(widget.get(), control), nullptr)
                << "control " << control << " of dialog " << dialog.templateId;
        }
        // Every control carries a number: its id, or -1 for static texts and frames.
        for (QWidget* child : widget->findChildren<QWidget*>()) {
            if (!qobject_cast<QLabel*>(child) && !qobject_cast<QAbstractButton*>(child)
                && !qobject_cast<QLineEdit*>(child) && !qobject_cast<QComboBox*>(child)
                && !qobject_cast<QAbstractSpinBox*>(child) && !qobject_cast<QProgressBar*>(child)
                && !qobject_cast<QGroupBox*>(child))
                continue;
            // Parts Qt makes inside a control: a spin box's edit field, a tab bar's scroll buttons.
            if (child->objectName().startsWith("qt_") || qobject_cast<QTabBar*>(child->parentWidget()))
                continue;
            bool numeric = false;
            // A name such as "-1" or "1001" parses as a number; any other name fails.
            child->objectName().toInt(&numeric);
            EXPECT_TRUE(numeric) << child->objectName().toStdString() << " in " << dialog.templateId;
        }
        CheckLayout(widget.get(), dialog.templateId);
    }
    // A template id with no dialog must yield null rather than an empty widget.
    EXPECT_EQ(LoadDialogTemplate(4711), nullptr);
}

TEST_P(LanguageDataTest, ToolbarsAndTheirPictures)
{
    for (const std::uint32_t id : { ids::IDR_MAINFRAME, ids::IDR_MENU_IMAGES }) {
        const auto toolbar = LoadToolbarResource(id);
        ASSERT_TRUE(toolbar) << id;
        EXPECT_EQ(toolbar->version, 1);
        ASSERT_GT(toolbar->width, 0);
        ASSERT_GT(toolbar->height, 0);
        // Zero items take no picture, so the strip is pictures times width wide: eight non-zero
        // items at width 16 need a 128 by height strip.
        int pictures = 0;
        for (const std::uint16_t item : toolbar->items)
            pictures += item != 0;
        const QImage strip = LoadToolbarBitmap(id);
        ASSERT_FALSE(strip.isNull()) << id;
        EXPECT_TRUE(strip.hasAlphaChannel());
        EXPECT_EQ(strip.size(), QSize(pictures * toolbar->width, toolbar->height)) << id;
        for (const std::uint16_t item : toolbar->items) {
            if (item == 0)
                continue;
            const QImage picture = CommandPicture(id, item);
            ASSERT_EQ(picture.size(), QSize(toolbar->width, toolbar->height));
            EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0) << "corner of " << item << " should be transparent";
            // More than an eighth of the pixels must be mostly opaque (alpha above 128): a 16 by
            // 15 picture needs more than 30.
            int opaque = 0;
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x)
                    opaque += qAlpha(picture.pixel(x, y)) > 128;
            EXPECT_GT(opaque, picture.width() * picture.height() / 8) << "picture of " << item << " is nearly empty";
        }
    }
    // The main toolbar's labelled buttons (0, 2, 3, 4, 6, 7, 9, 11) are buttons, not separators.
    const auto main = LoadToolbarResource(ids::IDR_MAINFRAME);
    for (const std::size_t button : { 0, 2, 3, 4, 6, 7, 9, 11 }) {
        ASSERT_LT(button, main->items.size());
        EXPECT_NE(main->items[button], 0) << button;
    }
}

TEST_P(LanguageDataTest, HandCursor)
{
    const auto cursor = LoadCursorFromLibrary(ids::IDC_HAND);
    ASSERT_TRUE(cursor);
    const QPixmap picture = cursor->pixmap();
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(QRect(QPoint(), picture.size()).contains(cursor->hotSpot()));
    // The hot spot sits on the finger tip, not in empty space.
    const QImage image = picture.toImage();
    // Counts pixels in the 5 by 5 square around the hot spot that are not fully transparent;
    // valid() leaves out points beyond the image, so a hot spot on an edge reads nothing outside
    // it.
    int near = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            near += image.valid(cursor->hotSpot() + QPoint(dx, dy))
                && qAlpha(image.pixel(cursor->hotSpot() + QPoint(dx, dy))) > 0;
    EXPECT_GT(near, 0);
}

// Instances come from BuiltLanguages() when tests are registered; an empty list makes no instances
// at all, which the next test catches by asking for EN and DE directly.
INSTANTIATE_TEST_SUITE_P(BuiltLibraries, LanguageDataTest, ::testing::ValuesIn(BuiltLanguages()), LanguageName);

TEST(BuiltLibraries, EnglishAndGermanAreThere)
{
    const std::vector<std::string> codes = BuiltLanguages();
    EXPECT_NE(std::find(codes.begin(), codes.end(), "EN"), codes.end());
    EXPECT_NE(std::find(codes.begin(), codes.end(), "DE"), codes.end());
    // Each built language must also have its help file at the path BuiltHelpFile gives.
    for (const std::string& code : codes)
        EXPECT_TRUE(QFile::exists(BuiltHelpFile(QString::fromStdString(code)))) << "help file of " << code;
}

TEST(ToolbarRecord, ShortRecordsAreRefused)
{
    // A record is refused when it is shorter than its header or item count require; only the
    // twelve-byte record is long enough for both of its items.
    EXPECT_FALSE(ParseToolbarRecord(QByteArray("\x01\x00\x10\x00", 4)));
    // The count says two items, the record holds one.
    EXPECT_FALSE(ParseToolbarRecord(QByteArray("\x01\x00\x10\x00\x10\x00\x02\x00\x2c\x80", 10)));
    const auto ok = ParseToolbarRecord(QByteArray("\x01\x00\x10\x00\x0f\x00\x02\x00\x2c\x80\x00\x00", 12));
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->width, 16);
    EXPECT_EQ(ok->height, 15);
    EXPECT_EQ(ok->items, (std::vector<std::uint16_t> { 32812, 0 }));
}

// Run outside the fixture, so no language library is loaded for it: each loader must come back
// empty, and LoadString must return a null string.
TEST(LanguageResources, NothingWithoutALibrary)
{
    EXPECT_FALSE(LoadMenuResource(128));
    EXPECT_FALSE(LoadToolbarResource(128));
    EXPECT_FALSE(LoadCursorResource(180));
    EXPECT_EQ(LoadString(1), QString());
}

} // namespace
