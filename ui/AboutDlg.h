#pragma once
// The about box: product name and version, the maker's line drawn as a link to a page of the
// help file (string 145 names it, shown in the help viewer), and two lines of text from the
// string table.

#include "Dialog.h"

#include <QColor>
#include <QCursor>
#include <QRect>

#include <optional>

class QPoint;

class CAboutDlg : public CDialog {
public:
    explicit CAboutDlg(QWidget* pParentWnd = nullptr);

    // The link colour on a dialog whose 3D face has this colour: light on dark faces, dark
    // blue on light ones.
    static QColor LinkColor(const QColor& face);
    // The link control's rectangle in the window (the whole clickable area); empty when the
    // window or the control does not exist.
    QRect GetLinkRect() const;
    bool IsLinkReady() const { return m_bLinkReady; }

    QString m_strTitle;
    QString m_strMaker;
    QString m_strLine1004;
    QString m_strLine1005;

protected:
    bool OnInitDialog() override;
    bool OnWindowEvent(QEvent* event) override;

private:
    void DrawLink();
    void OnMouseMove(const QPoint& point);
    void OnLinkClicked();

    std::optional<QCursor> m_hHandCursor;
    bool m_bHandShown = false; // the hand replaced m_hPrevCursor
    std::optional<QCursor> m_hPrevCursor; // nothing: the window had no cursor of its own
    bool m_bLinkReady = false;
};
