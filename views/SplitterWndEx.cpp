#include "SplitterWndEx.h"

#include <QApplication>

#include <algorithm>
#include <numeric>

CSplitterWndEx::CSplitterWndEx(QWidget* parent)
    : QSplitter(Qt::Horizontal, parent)
{
}

int CSplitterWndEx::GetColumnCount() const
{
    int shown = 0;
    for (int i = 0; i < count(); ++i)
        shown += widget(i)->isHidden() ? 0 : 1;
    return shown;
}

void CSplitterWndEx::HideColumn(int column)
{
    if (m_nHiddenCol >= 0 || column < 0 || column >= count())
        return;
    QWidget* pane = widget(column);
    m_nHiddenCol = column;
    m_nHiddenWidth = sizes().value(column);
    // The active pane may not stay in a column nobody sees.
    const QWidget* focus = QApplication::focusWidget();
    if (focus && (focus == pane || pane->isAncestorOf(focus)) && count() > 1)
        widget((column + 1) % count())->setFocus();
    pane->hide();
}

void CSplitterWndEx::ShowColumn()
{
    const int column = m_nHiddenCol;
    if (column < 0)
        return;
    m_nHiddenCol = -1;
    widget(column)->show();
    SetColumnWidth(column, m_nHiddenWidth);
}

void CSplitterWndEx::SetColumnWidth(int column, int width)
{
    if (column < 0 || column >= count() || count() < 2)
        return;
    QList<int> widths = sizes();
    // The room is what the columns have now; before the first layout they have nothing yet,
    // and the splitter's width is the room.
    const int shared = std::accumulate(widths.begin(), widths.end(), 0);
    const int total = shared > 0 ? shared : this->width();
    const int partner = column + 1 < count() ? column + 1 : column - 1;
    int others = 0;
    for (int i = 0; i < count(); ++i)
        if (i != column && i != partner)
            others += widths[i];
    widths[column] = width;
    widths[partner] = std::max(1, total - others - width);
    setSizes(widths);
}
