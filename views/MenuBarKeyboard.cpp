// CMenuBar: the keyboard (the window's menu key, access keys, keys while the bar has the focus),
// the keyboard cues and the window's activation.
#include "MenuBar.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>

namespace {

// The character after the first single ampersand of a title; none when it has no access key.
QChar AccessKeyOf(const QString& title)
{
    for (qsizetype i = 0; i + 1 < title.size(); ++i) {
        if (title[i] != '&')
            continue;
        if (title[i + 1] != '&')
            return title[i + 1];
        ++i; // "&&" is an ampersand shown as it is
    }
    return {};
}

} // namespace

void CMenuBar::SetHot(int nButton)
{
    if (nButton == m_nHot)
        return;
    m_nHot = nButton;
    update();
}

void CMenuBar::TakeFocus()
{
    if (QWidget* focus = QApplication::focusWidget(); focus != this)
        m_pPrevFocus = focus;
    setFocus(Qt::ShortcutFocusReason);
}

void CMenuBar::GiveFocusBack()
{
    if (m_pPrevFocus && m_pPrevFocus->isVisible())
        m_pPrevFocus->setFocus(Qt::OtherFocusReason);
    else
        clearFocus();
}

bool CMenuBar::OnKeyMenu(QChar ch)
{
    if (ch == ' ') {
        if (hasFocus())
            GiveFocusBack();
        else if (m_bShowCues && !m_bCuesAlways)
            ShowKeyboardCues(false);
        return false;
    }
    if (!ch.isNull())
        return false;
    if (hasFocus()) {
        GiveFocusBack();
        return true;
    }
    if (GetButtonCount() == 0 || !isVisible()) // full-screen mode hides the bar
        return false;
    ShowKeyboardCues(true);
    SetHot(0);
    TakeFocus();
    return true;
}

bool CMenuBar::FindAccessKey(QChar ch)
{
    if (!isVisible())
        return false;
    const QChar key = ch.toCaseFolded();
    for (int i = 0; i < GetButtonCount(); ++i) {
        const QChar access = AccessKeyOf(GetPopup(i)->title());
        if (access.isNull() || access.toCaseFolded() != key)
            continue;
        m_nCurrent = i;
        m_bSelectFirst = true;
        gd::desktop::PostMessage(m_target.Handle(), WM_SHOW_POPUP, 0, 0);
        ShowKeyboardCues(true);
        return true;
    }
    return false;
}

void CMenuBar::ShowKeyboardCues(bool bShow)
{
    if (bShow == m_bShowCues || (!bShow && m_bCuesAlways))
        return;
    m_bShowCues = bShow;
    repaint();
    if (m_pOpenPopup)
        m_pOpenPopup->update();
}

void CMenuBar::SetActive(bool bActive)
{
    if (bActive != m_bActive && !m_bCuesAlways)
        ShowKeyboardCues(false);
    m_bActive = bActive;
    update();
}

// Keys while the bar has the focus; what the bar does not take goes on to the window.
void CMenuBar::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (m_nHot >= 0) {
            m_nCurrent = m_nHot;
            m_bSelectFirst = true;
            TrackPopup();
        }
        return;
    case Qt::Key_Escape:
        GiveFocusBack();
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (GetButtonCount() > 0) {
            const int nStep = event->key() == Qt::Key_Left ? -1 : 1;
            SetHot(((m_nHot < 0 ? 0 : m_nHot + nStep) + GetButtonCount()) % GetButtonCount());
        }
        return;
    default:
        if (!event->text().isEmpty() && FindAccessKey(event->text().at(0)))
            return;
        event->ignore();
    }
}

void CMenuBar::focusOutEvent(QFocusEvent* event)
{
    // A popup taking the keys is no loss of the focus.
    if (event->reason() != Qt::PopupFocusReason) {
        SetHot(-1);
        if (!m_bCuesAlways)
            ShowKeyboardCues(false);
    }
    QWidget::focusOutEvent(event);
}
