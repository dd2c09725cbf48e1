// CMainFrame's view commands: zoom, the bars, the thumbnail pane and full-screen mode.
#include "MainFrame.h"

#include "GlimmerdriftView.h"
#include "MenuBar.h"
#include "RegistrySettings.h"
#include "SplitterWndEx.h"
#include "ThumbnailView.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>

#include <algorithm>
#include <array>

namespace {
constexpr std::array<int, 3> kZoomModes { SettingId::ScaleToWindow, SettingId::FitToWidth, SettingId::OriginalSize };
constexpr int kMinThumbWidth = 10;
} // namespace

void CMainFrame::OnViewZoomMode(int nSettingId)
{
    for (const int mode : kZoomModes)
        theSettings.SetBool(mode, mode == nSettingId);
    theSettings.SetInt(SettingId::ZoomFactor, 100);
    UpdateAllViews();
}

namespace {
// Zoom in or out by `step` percent; a result of 0 becomes 10. The screenshot view keeps to
// the factor, so the three modes are off.
void StepZoom(int step)
{
    for (const int mode : kZoomModes)
        theSettings.SetBool(mode, false);
    int factor = theSettings.GetInt(SettingId::ZoomFactor) + step;
    if (factor == 0)
        factor = 10;
    theSettings.SetInt(SettingId::ZoomFactor, factor);
}
} // namespace

void CMainFrame::OnZoomIn()
{
    StepZoom(10);
    UpdateAllViews();
}

void CMainFrame::OnZoomOut()
{
    StepZoom(-10);
    UpdateAllViews();
}

// The check mark shows the setting, not whether the bar happens to be visible.
void CMainFrame::OnViewToolbar()
{
    const bool show = !theSettings.GetBool(SettingId::Toolbar);
    theSettings.SetBool(SettingId::Toolbar, show);
    m_pToolBar->setVisible(show);
}

void CMainFrame::OnViewStatusBar()
{
    const bool show = !theSettings.GetBool(SettingId::StatusBar);
    theSettings.SetBool(SettingId::StatusBar, show);
    m_pStatusBar->setVisible(show);
}

void CMainFrame::HideThumbnailColumn()
{
    m_pSplitter->HideColumn(0);
}

void CMainFrame::ShowThumbnailColumn()
{
    if (m_pSplitter->GetColumnCount() >= 2)
        return; // both columns are there already
    m_pSplitter->ShowColumn();
    // The stored width, not the one it had when it was hidden.
    m_pSplitter->SetColumnWidth(0, std::max(kMinThumbWidth, theSettings.GetInt(SettingId::ThumbViewWidth)));
}

void CMainFrame::OnViewThumbnails()
{
    if (m_bThumbnailsShown)
        HideThumbnailColumn();
    else
        ShowThumbnailColumn();
    m_bThumbnailsShown = !m_bThumbnailsShown;
    theSettings.SetBool(SettingId::ShowThumbnailView, m_bThumbnailsShown);
}

void CMainFrame::OnViewFullScreen()
{
    if (m_bFullScreen)
        LeaveFullScreen();
    else
        EnterFullScreen();
}

void CMainFrame::EnterFullScreen()
{
    m_bToolbarWasVisible = !m_pToolBar->isHidden();
    m_bStatusBarWasVisible = !m_pStatusBar->isHidden();
    m_pStatusBar->hide();
    m_pToolBar->hide();
    m_pMenuBar->hide();

    m_savedPlacement = saveGeometry();
    m_bSavedMaximized = isMaximized();
    m_rcSavedNormal = m_bSavedMaximized ? normalGeometry() : QRect(pos(), size());

    // The screen enlarged by the window's frame: caption and borders lie outside the screen.
    const QScreen* pScreen = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect desktop = pScreen ? pScreen->geometry() : QRect();
    const QMargins frame(geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
        frameGeometry().right() - geometry().right(), frameGeometry().bottom() - geometry().bottom());
    m_rcFullScreen = desktop.marginsAdded(frame);

    m_bThumbnailsWereShown = m_bThumbnailsShown;
    if (m_bThumbnailsShown) {
        m_bThumbnailsShown = false;
        HideThumbnailColumn();
    }
    m_bFullScreen = true;
    // Qt sets no upper bound on a window's size, so nothing keeps the window from taking the
    // full-screen rectangle. The window's inside covers the screen, its frame lies outside: a
    // window manager does that for the full-screen state, and without one (a bare X server)
    // the geometry set here does.
    m_pScreenView->setFocus();
    setGeometry(desktop);
    showFullScreen();
}

void CMainFrame::LeaveFullScreen()
{
    if (!m_bFullScreen)
        return;
    m_bFullScreen = false;
    if (m_bToolbarWasVisible)
        m_pToolBar->show();
    if (m_bStatusBarWasVisible)
        m_pStatusBar->show();
    if (m_bThumbnailsWereShown) {
        ShowThumbnailColumn();
        m_bThumbnailsShown = true;
    }
    m_pMenuBar->show();
    if (m_bSavedMaximized)
        showMaximized();
    else
        showNormal();
    restoreGeometry(m_savedPlacement);
}
