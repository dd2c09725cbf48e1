#pragma once
// The main window's splitter: one row of columns (the thumbnail list in column 0, the
// screenshot view in column 1), one of which can be hidden and shown again. Hiding a column
// keeps its width and gives its room to the others; the keyboard focus, when it was in the
// hidden column, moves to the next column (the first, when the last was hidden). Showing puts
// the column back at its place with the width it had.

#include <QSplitter>

class CSplitterWndEx : public QSplitter {
public:
    explicit CSplitterWndEx(QWidget* parent = nullptr);

    // Hides a column; nothing happens while another is hidden or for a column that is not there.
    void HideColumn(int column);
    // Shows the hidden column again with its former width; nothing happens when none is hidden.
    void ShowColumn();
    // The columns shown.
    int GetColumnCount() const;
    // The column hidden now; -1 when none is.
    int GetHiddenColumn() const { return m_nHiddenCol; }
    // Sets a shown column's width; the column right of it (left of it, for the last) takes up
    // the difference.
    void SetColumnWidth(int column, int width);

private:
    int m_nHiddenCol = -1;
    int m_nHiddenWidth = 0;
};
