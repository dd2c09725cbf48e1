// The menu bar in a window of its own, over the built English language library: moving between
// the popups with the keys and the mouse, Escape, access keys, the focused bar, commands, the
// context menu, and how items are measured and drawn.
#include "MenuBar.h"
#include "BuiltLanguages.h"
#include "GlimmerdriftApp.h"
#include "MenuItemStyle.h"
#include "RegistrySettings.h"
#include "ResourceHandler.h"
#include "ResourceWidgets.h"
#include "TestEnvironment.h"
#include "UIResourceIds.h"
#include "WaitUntil.h"
#include "WidgetApplication.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <vector>

namespace {

class MenuBarTest : public ::testing::Test {
protected:
    MenuBarTest()
    {
        m_bLoaded = theApp.GetResourceHandler()->LoadResourceDllFromPath(BuiltLanguageLibrary("EN")) == 0;
        auto* layout = new QVBoxLayout(&m_window);
        m_pBar = new CMenuBar(&m_window);
        m_pEdit = new QLineEdit(&m_window);
        layout->addWidget(m_pBar);
        layout->addWidget(m_pEdit);
        m_pBar->SetHandlers([this](std::uint32_t id) { m_commands.push_back(id); },
            [this](QMenu* menu) { m_initialised.push_back(menu); });
    }
    ~MenuBarTest() override
    {
        QApplication::closeAllWindows();
        theApp.GetResourceHandler()->Release();
    }

    // The bar with menu 128, or with `menu`, in an active window whose edit field has the focus.
    void Show(const std::vector<MenuEntry>* menu = nullptr)
    {
        ASSERT_TRUE(m_bLoaded);
        ASSERT_TRUE(menu ? m_pBar->LoadMenuBar(*menu) : m_pBar->LoadMenuBar(ids::IDR_MAINFRAME));
        m_window.setGeometry(300, 200, 600, 300);
        m_window.show();
        m_window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
        m_pEdit->setFocus();
        ASSERT_TRUE(m_pEdit->hasFocus());
    }

    // Waits until the popup of `button` is open; with `bFirstSelected`, also until its first
    // item is selected.
    bool PopupOpens(int button, bool bFirstSelected)
    {
        return ProcessEventsUntil([&] {
            QMenu* popup = m_pBar->GetOpenPopup();
            return popup && popup == m_pBar->GetPopup(button) && popup->isVisible()
                && (!bFirstSelected || popup->activeAction() == popup->actions().value(0));
        });
    }
    // Handles what is posted, then tells whether any popup is open.
    bool AnyPopupOpen()
    {
        EXPECT_TRUE(DeliverPostedEvents());
        return m_pBar->GetOpenPopup() || QApplication::activePopupWidget();
    }
    // A key as the keyboard delivers it: to the innermost popup, else to the focus.
    static void Press(Qt::Key key)
    {
        QWidget* target
            = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, key);
    }
    // The mouse over the bar at `pos` (bar coordinates) while a popup has it.
    void MouseOnPopup(QEvent::Type type, const QPoint& pos)
    {
        QWidget* popup = QApplication::activePopupWidget();
        ASSERT_NE(popup, nullptr);
        const QPoint global = m_pBar->mapToGlobal(pos);
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, popup->mapFromGlobal(global), global, button,
            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(popup, &event);
    }
    QPoint TitleCentre(int button) const { return m_pBar->GetButtonRect(button).center(); }

    QApplication& m_app { WidgetApplication() };
    ScopedTestHome m_home;
    bool m_bLoaded = false;
    QWidget m_window;
    CMenuBar* m_pBar;
    QLineEdit* m_pEdit;
    std::vector<std::uint32_t> m_commands;
    std::vector<QMenu*> m_initialised;
};

MenuEntry Item(std::uint32_t id, const QString& text)
{
    MenuEntry entry;
    entry.id = id;
    entry.text = text;
    return entry;
}

MenuEntry Popup(const QString& text, std::vector<MenuEntry> items)
{
    MenuEntry entry;
    entry.text = text;
    entry.items = std::move(items);
    return entry;
}

// ---- Moving between the popups ----

TEST_F(MenuBarTest, LeftAndRightWrapAroundWithTheFirstItemSelected)
{
    Show();
    const int last = m_pBar->GetButtonCount() - 1;
    ASSERT_EQ(last, 5);
    ASSERT_TRUE(m_pBar->FindAccessKey('h')); // "&Help", the last
    ASSERT_TRUE(PopupOpens(last, true));
    Press(Qt::Key_Right);
    ASSERT_TRUE(PopupOpens(0, true));
    EXPECT_FALSE(m_pBar->GetPopup(last)->isVisible());
    Press(Qt::Key_Left);
    ASSERT_TRUE(PopupOpens(last, true));
    Press(Qt::Key_Left);
    ASSERT_TRUE(PopupOpens(last - 1, true));
    // The frame brought every popup up to date before it opened; the keys kept the cues shown.
    EXPECT_EQ(m_initialised,
        (std::vector<QMenu*> {
            m_pBar->GetPopup(last), m_pBar->GetPopup(0), m_pBar->GetPopup(last), m_pBar->GetPopup(last - 1) }));
    EXPECT_TRUE(m_pBar->KeyboardCuesShown());
}

TEST_F(MenuBarTest, RightOpensASubmenuAndFromItsItemsTheNextMenu)
{
    const std::vector<MenuEntry> menu { Popup("&Alpha", { Item(1, "&One"), Popup("&Nested", { Item(2, "&Two") }) }),
        Popup("&Beta", { Item(3, "&Three") }) };
    Show(&menu);
    QMenu* alpha = m_pBar->GetPopup(0);
    QAction* nestedItem = alpha->actions().at(1);
    ASSERT_TRUE(m_pBar->FindAccessKey('a'));
    ASSERT_TRUE(PopupOpens(0, true));
    Press(Qt::Key_Down);
    ASSERT_EQ(alpha->activeAction(), nestedItem);

    Press(Qt::Key_Right);
    ASSERT_TRUE(ProcessEventsUntil([&] { return QApplication::activePopupWidget() == nestedItem->menu(); }));
    EXPECT_EQ(m_pBar->GetOpenPopup(), alpha);
    // Left in the submenu closes only the submenu.
    Press(Qt::Key_Left);
    ASSERT_TRUE(ProcessEventsUntil([&] { return QApplication::activePopupWidget() == alpha; }));
    EXPECT_EQ(m_pBar->GetOpenPopup(), alpha);
    // Right on a plain item of the submenu goes on to the next menu.
    Press(Qt::Key_Right);
    ASSERT_TRUE(ProcessEventsUntil([&] { return QApplication::activePopupWidget() == nestedItem->menu(); }));
    Press(Qt::Key_Down);
    Press(Qt::Key_Right);
    ASSERT_TRUE(PopupOpens(1, true));
    EXPECT_FALSE(nestedItem->menu()->isVisible());
}

TEST_F(MenuBarTest, EscapeLeavesTheTitleHotAndASecondEscapeReturnsTheFocus)
{
    Show();
    ASSERT_TRUE(m_pBar->FindAccessKey('e'));
    ASSERT_TRUE(PopupOpens(1, true));
    Press(Qt::Key_Escape);
    EXPECT_FALSE(AnyPopupOpen());
    EXPECT_EQ(m_pBar->GetHotButton(), 1);
    EXPECT_TRUE(m_pBar->hasFocus());
    EXPECT_TRUE(m_pBar->KeyboardCuesShown()); // the bar closed it: the cues stay

    Press(Qt::Key_Escape);
    EXPECT_TRUE(m_pEdit->hasFocus());
    EXPECT_EQ(m_pBar->GetHotButton(), -1);
    EXPECT_FALSE(m_pBar->KeyboardCuesShown());
    EXPECT_TRUE(m_commands.empty());
}

TEST_F(MenuBarTest, TheMouseOverAnotherTitleSwitchesAndAClickOnTheOpenOneClosesIt)
{
    Show();
    QTest::mouseClick(m_pBar, Qt::LeftButton, {}, TitleCentre(0));
    ASSERT_TRUE(PopupOpens(0, false));
    EXPECT_EQ(m_pBar->GetPopup(0)->activeAction(), nullptr); // a click selects no item

    MouseOnPopup(QEvent::MouseMove, TitleCentre(2));
    ASSERT_TRUE(PopupOpens(2, false));
    EXPECT_EQ(m_pBar->GetPopup(2)->activeAction(), nullptr);
    MouseOnPopup(QEvent::MouseMove, TitleCentre(2)); // the same place again: nothing happens
    EXPECT_TRUE(PopupOpens(2, false));

    MouseOnPopup(QEvent::MouseButtonPress, TitleCentre(2));
    EXPECT_FALSE(AnyPopupOpen());
    EXPECT_TRUE(m_pEdit->hasFocus());
    EXPECT_TRUE(m_commands.empty());
}

// ---- The keyboard ----

TEST_F(MenuBarTest, AccessKeysIgnoreCase)
{
    Show();
    for (const QChar key : { QChar('v'), QChar('V') }) {
        ASSERT_TRUE(m_pBar->FindAccessKey(key)) << key.toLatin1();
        ASSERT_TRUE(PopupOpens(3, true)) << key.toLatin1(); // "&View"
        m_pBar->GetOpenPopup()->close();
        EXPECT_FALSE(AnyPopupOpen());
    }
    EXPECT_FALSE(m_pBar->FindAccessKey('q'));
    EXPECT_FALSE(AnyPopupOpen());
}

TEST_F(MenuBarTest, TheFocusedBarMovesTheHotTitleAndOpensIt)
{
    Show();
    EXPECT_FALSE(m_pBar->KeyboardCuesShown());
    ASSERT_TRUE(m_pBar->OnKeyMenu());
    EXPECT_TRUE(m_pBar->hasFocus());
    EXPECT_EQ(m_pBar->GetHotButton(), 0);
    EXPECT_TRUE(m_pBar->KeyboardCuesShown());
    Press(Qt::Key_Left);
    EXPECT_EQ(m_pBar->GetHotButton(), 5);
    Press(Qt::Key_Right);
    Press(Qt::Key_Right);
    EXPECT_EQ(m_pBar->GetHotButton(), 1);
    Press(Qt::Key_Down);
    ASSERT_TRUE(PopupOpens(1, true));
    EXPECT_EQ(m_window.focusWidget(), m_pEdit); // the popup's keys come back to the field afterwards

    // Enter on the selected item: the command reaches the frame, the popup closes, the cues go.
    Press(Qt::Key_Return);
    EXPECT_FALSE(AnyPopupOpen());
    EXPECT_EQ(m_commands, std::vector<std::uint32_t> { ids::ID_EDIT_COPY });
    EXPECT_FALSE(m_pBar->KeyboardCuesShown());

    // The menu key again on the focused bar gives the focus back; Alt+Space leaves the bar.
    ASSERT_TRUE(m_pBar->OnKeyMenu());
    EXPECT_TRUE(m_pBar->OnKeyMenu());
    EXPECT_TRUE(m_pEdit->hasFocus());
    EXPECT_FALSE(m_pBar->KeyboardCuesShown());
    ASSERT_TRUE(m_pBar->OnKeyMenu());
    EXPECT_FALSE(m_pBar->OnKeyMenu(' '));
    EXPECT_TRUE(m_pEdit->hasFocus());
    EXPECT_FALSE(m_pBar->OnKeyMenu('x'));
}

TEST_F(MenuBarTest, CuesFollowTheDesktopSetting)
{
    theSettings.SetBool(SettingId::AlwaysShowKeyboardCues, true);
    Show();
    EXPECT_TRUE(m_pBar->KeyboardCuesShown());
    m_pBar->ShowKeyboardCues(false);
    m_pBar->SetActive(false);
    EXPECT_TRUE(m_pBar->KeyboardCuesShown());

    theSettings.SetBool(SettingId::AlwaysShowKeyboardCues, false);
    m_pBar->RefreshSettings();
    EXPECT_FALSE(m_pBar->KeyboardCuesShown());
    m_pBar->ShowKeyboardCues(true);
    m_pBar->SetActive(true); // a change of activation hides them
    EXPECT_FALSE(m_pBar->KeyboardCuesShown());
}

// ---- The context menu ----

TEST_F(MenuBarTest, TheContextMenuOrElseTheMainMenusFirstPopup)
{
    Show();
    const QPoint where = m_window.mapToGlobal(QPoint(100, 150));
    EXPECT_FALSE(m_pBar->LoadContextMenu(9999));
    m_pBar->ShowContextMenu(where);
    ASSERT_TRUE(ProcessEventsUntil([&] { return QApplication::activePopupWidget() == m_pBar->GetPopup(0); }));
    EXPECT_EQ(m_pBar->GetPopup(0)->pos(), where);
    m_pBar->GetPopup(0)->close();

    ASSERT_TRUE(m_pBar->LoadContextMenu(ids::IDR_CONTEXT_MENU));
    m_pBar->ShowContextMenu(where);
    QMenu* context = m_pBar->GetContextMenu();
    ASSERT_TRUE(ProcessEventsUntil([&] { return context && QApplication::activePopupWidget() == context; }));
    EXPECT_EQ(m_initialised.back(), context);
    EXPECT_EQ(m_pBar->GetOpenPopup(), nullptr); // no bar title belongs to it
    context->close();
}

// ---- Measuring and drawing ----

TEST_F(MenuBarTest, ItemsMeasureLabelAcceleratorAndTwoHalvesOfTheHeight)
{
    const QFont font = QApplication::font("QMenu");
    const QFontMetrics metrics(font);
    const int height = std::max(20, metrics.height());
    const int label = metrics.horizontalAdvance("Label");
    const int accelerator = metrics.horizontalAdvance("Ctrl+X");
    EXPECT_EQ(MeasureMenuItem(metrics, "Label\tCtrl+X"), QSize(label + accelerator + height / 2 * 2 + 24, height));
    EXPECT_EQ(MeasureMenuItem(metrics, "&Label"), QSize(label + height / 2 + 24, height)); // no ampersand drawn
    QFont tall = font;
    tall.setPixelSize(40);
    const QFontMetrics tallMetrics(tall);
    EXPECT_EQ(MeasureMenuItem(tallMetrics, "Label").height(), tallMetrics.height()); // over 20

    // In a popup of its own the item is just as wide, with the room the popup adds.
    const std::vector<MenuEntry> menu { Popup("&Menu", { Item(1, "Label\tCtrl+X") }) };
    Show(&menu);
    QMenu* popup = m_pBar->GetPopup(0);
    EXPECT_EQ(popup->actionGeometry(popup->actions().at(0)).size(),
        MeasureMenuItem(metrics, "Label\tCtrl+X") + QSize(CMenuItemStyle::kCheckMarkRoom, 0));
}

// The pixel at (x, y) of an item of 120 x 24 drawn as `look` says.
QRgb ItemPixel(const MenuItemLook& look, const MenuColours& colours, int x, int y)
{
    QImage picture(120, 24, QImage::Format_RGB32);
    picture.fill(Qt::black);
    QPainter painter(&picture);
    DrawMenuItem(painter, picture.rect(), look, colours);
    painter.end();
    return picture.pixel(x, y);
}

TEST(MenuItemDrawing, CheckedAndSelectedItemsInBothLooks)
{
    WidgetApplication();
    const MenuColours colours = MenuColours::From(QApplication::palette());
    MenuItemLook look;
    look.text = "Item\tCtrl+I";
    look.bChecked = true;
    // Classic: a checked item's box is a checkerboard of button face and button highlight
    // inside a sunken edge; (3, 3) is clear of the glyph in the box from (0, 0) to (19, 21).
    EXPECT_EQ(ItemPixel(look, colours, 1, 3), colours.buttonFace.rgb());
    EXPECT_EQ(ItemPixel(look, colours, 2, 3), colours.buttonHighlight.rgb());
    EXPECT_EQ(ItemPixel(look, colours, 0, 5), colours.buttonShadow.rgb());
    // Selected, it keeps the menu colour in the box and the highlight right of it.
    look.bSelected = true;
    EXPECT_EQ(ItemPixel(look, colours, 2, 3), colours.menu.rgb());
    EXPECT_EQ(ItemPixel(look, colours, 30, 1), colours.highlight.rgb());
    // Flat: the selection is filled with the menu highlight and framed with the highlight; a
    // checked item that is not selected gets a highlight frame just outside its 16-pixel box.
    look.bFlat = true;
    EXPECT_EQ(ItemPixel(look, colours, 30, 0), colours.highlight.rgb());
    EXPECT_EQ(ItemPixel(look, colours, 30, 1), colours.menuHighlight.rgb());
    look.bSelected = false;
    EXPECT_EQ(ItemPixel(look, colours, 1, 5), colours.highlight.rgb());
    EXPECT_EQ(ItemPixel(look, colours, 3, 5), colours.menu.rgb());
}

} // namespace
