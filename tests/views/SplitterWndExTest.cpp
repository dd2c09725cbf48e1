// The splitter's hideable column, with the two panes in it as the main window holds them.
#include "PanesFixture.h"

#include <QApplication>
#include <QTest>

namespace {

// Hiding column 0 leaves the screenshot view as the only pane, over the whole width, and moves
// the focus off the hidden list; showing it restores the list at its former width.
TEST_F(PanesTest, HidingTheThumbnailColumnAndShowingItAgain)
{
    ShowPanes({ 700, 500 }, 170);
    m_pSplitter->activateWindow();
    Thumbs().setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_pSplitter.get()));
    ASSERT_TRUE(Thumbs().hasFocus());

    m_pSplitter->HideColumn(0);
    EXPECT_EQ(m_pSplitter->GetColumnCount(), 1);
    EXPECT_EQ(m_pSplitter->GetHiddenColumn(), 0);
    EXPECT_TRUE(Thumbs().isHidden());
    EXPECT_FALSE(View().isHidden());
    EXPECT_TRUE(View().hasFocus());
    QApplication::processEvents();
    EXPECT_EQ(View().geometry(), m_pSplitter->rect());

    m_pSplitter->HideColumn(1); // one column hides at a time
    EXPECT_FALSE(View().isHidden());

    m_pSplitter->ShowColumn();
    EXPECT_EQ(m_pSplitter->GetColumnCount(), 2);
    EXPECT_EQ(m_pSplitter->GetHiddenColumn(), -1);
    EXPECT_FALSE(Thumbs().isHidden());
    EXPECT_EQ(Thumbs().width(), 170);
    EXPECT_EQ(Thumbs().x(), 0);
    EXPECT_GE(View().x(), Thumbs().width());
    EXPECT_EQ(View().geometry().right(), m_pSplitter->rect().right());
}

// The last column hidden: the focus goes round to the first.
TEST_F(PanesTest, HidingTheLastColumnMovesTheFocusToTheFirst)
{
    ShowPanes({ 700, 500 }, 170);
    m_pSplitter->activateWindow();
    View().setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_pSplitter.get()));
    const int viewWidth = View().width();
    m_pSplitter->HideColumn(1);
    EXPECT_TRUE(Thumbs().hasFocus());
    QApplication::processEvents();
    EXPECT_EQ(Thumbs().width(), m_pSplitter->width());
    m_pSplitter->ShowColumn();
    EXPECT_EQ(View().width(), viewWidth);
}

} // namespace
