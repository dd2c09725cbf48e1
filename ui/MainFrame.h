#pragma once
// The one top-level window: a top band with the menu bar and the toolbar, the status bar
// with command prompts, and a splitter holding the thumbnail list (column 0, which can be
// hidden) and the screenshot view. It owns the command table (MainFrameCommands.cpp), the
// window timers (2: the connection hint, 3: live capture), full-screen mode and the window
// layout it stores when it closes; it receives the capture worker's posted messages.
//
// It is the document's views, timers and user (DocumentPorts.h), the panes' frame (ViewFrame.h)
// and the device session's user interface (SessionUI.h). The screenshot view's printing is
// registered as the commands Print, Print Direct and Print Preview, on the program's printer
// (PrinterSetup.h). User-interface thread only; other threads reach it by posting to
// GetSafeHwnd().

#include "CaptureWorker.h"
#include "DocumentPorts.h"
#include "DocumentUser.h"
#include "LiveCapture.h"
#include "ProgressDialog.h"
#include "SessionUI.h"
#include "SettingsTable.h"
#include "ViewFrame.h"
#include "WindowMessages.h"
#include "WindowTimers.h"

#include <QByteArray>
#include <QMainWindow>
#include <QRect>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <thread>

class CGlimmerdriftDoc;
class CGlimmerdriftView;
class CMenuBar;
class CSplitterWndEx;
class CThumbnailView;
class IFrameSession;
class QLabel;
class QMenu;
class QStatusBar;
class QToolBar;

class CMainFrame final : public QMainWindow,
                         public ISessionUI,
                         public IFrameTimers,
                         public IDocumentViews,
                         public IViewFrame {
public:
    static constexpr unsigned TIMER_LIVE_CAPTURE = 3;
    // Posted by a live tick's capture when it is done.
    static constexpr unsigned WM_LIVE_FRAME = gd::desktop::kWmUser + 5;
    // Child ids, also the widgets' object names.
    static constexpr std::uint32_t kToolbarId = 0xE800;
    static constexpr std::uint32_t kStatusBarId = 0xE801;
    static constexpr std::uint32_t kRebarId = 0xE804;
    static constexpr std::uint32_t kFirstPaneId = 0xE900;

    // The frame attaches itself to the document as its views, timers and user.
    explicit CMainFrame(CGlimmerdriftDoc* pDoc);
    // Waits for a capture worker or live tick that is still asking the device.
    ~CMainFrame() override;

    // The creation sequence: bars, splitter and panes, the stored position. False when the
    // toolbar or the menu bar cannot be loaded from the language library.
    bool Create();
    // The panes' first update after the document was made or read afresh.
    void InitialUpdate();

    // The device session's commands; null when there is no session.
    void SetSession(IFrameSession* pSession) { m_pSession = pSession; }
    IFrameSession* GetSession() const { return m_pSession; }

    CGlimmerdriftDoc* GetActiveDocument() const { return m_pDoc; }
    CThumbnailView* GetThumbnailPane() const { return m_pThumbView; }
    CGlimmerdriftView* GetScreenshotView() const { return m_pScreenView; }
    CMenuBar* GetFrameMenuBar() const { return m_pMenuBar; }
    QToolBar* GetToolBar() const { return m_pToolBar; }
    QStatusBar* GetStatusBar() const { return m_pStatusBar; }
    CSplitterWndEx* GetSplitter() const { return m_pSplitter; }
    CProgressDialog& GetProgressDialog() { return m_progressDlg; }
    gd::desktop::WindowHandle GetSafeHwnd() const { return m_target.Handle(); }

    // ---- Commands (MainFrameCommands.cpp) ----
    struct CommandState {
        bool bHandled = false; // some part of the program handles the command
        bool bEnabled = false;
        bool bCheckable = false;
        bool bChecked = false;
    };
    // The enable and check rules of a command, as the menus and the toolbar show them.
    CommandState QueryCommandState(std::uint32_t nID) const;
    // Routes a command: the frame's table, the document, the application. A command that is
    // disabled (or that nothing handles) does nothing, wherever it came from.
    void OnCommand(std::uint32_t nID);
    // Brings the enabled and checked states of the actions of `owner` (a menu, the toolbar)
    // up to date; menus when they open, the toolbar whenever the program is idle.
    void UpdateCommandUI(QWidget* owner) const;
    // Commands handled outside the frame's table (the settings sheet, printing): enabled
    // while registered. An empty function removes the command.
    void SetExternalCommand(std::uint32_t nID, std::function<void()> handler);

    // ---- State read by other parts ----
    bool IsFullScreen() const override { return m_bFullScreen; }
    // Leaves full-screen mode; nothing happens while it is off (Escape in either pane).
    void LeaveFullScreen() override;
    bool IsThumbnailsShown() const { return m_bThumbnailsShown; }
    bool IsCaptureIdle() const { return m_bCaptureIdle; }
    bool IsLiveTickRunning() const { return m_bLiveTickRunning; }
    QRect GetFullScreenRect() const { return m_rcFullScreen; }
    bool IsTimerRunning(unsigned id) const { return m_timers.IsRunning(id); }
    int TimerPeriod(unsigned id) const { return m_timers.Period(id); }

    // ---- Handlers, public for the command table's callers and tests ----
    void OnCapture();
    void OnLiveMode();
    // Record: starts live mode when it is off and records its frames until pressed again or
    // live mode ends (CGlimmerdriftDoc::StartRecording); the status bar shows the time and the
    // frames so far.
    void OnRecord();
    void OnEditCopy();
    void OnViewZoomMode(int nSettingId);
    void OnZoomIn();
    void OnZoomOut();
    void OnViewThumbnails();
    void OnViewFullScreen();
    void OnViewToolbar();
    void OnViewStatusBar();
    void OnTimer(unsigned id);
    // The live tick of timer 3: a capture off this thread, finished by WM_LIVE_FRAME.
    void OnLiveTick();
    // The keyboard and mouse events the menu bar takes (returns -1 when it took the character).
    int OnMenuChar(QChar ch);

    // ISessionUI
    void ShowGetActiveSyncDlg() override;
    void SetFrameTimer(unsigned id, int periodMs) override;
    void ShowHint(std::uint32_t nTextId) override;
    std::unique_ptr<ISessionWait> CreateWait(SessionWaitKind kind) override;
    // IFrameTimers
    void SetTimer(int id, int periodMs) override;
    void KillTimer(int id) override;
    // IDocumentViews
    void UpdateAllViews() override;
    void ResetScrollSizes() override;
    void RedrawScreenshotView() override;
    IThumbnailList* GetThumbnailView() override;
    // IViewFrame
    void ShowInformation(const QString& text, const QString& caption) override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    // One row of the command table.
    struct FrameCommand {
        std::uint32_t nID;
        void (CMainFrame::*pfnAction)();
        bool (CMainFrame::*pfnEnabled)() const; // null: always enabled
        bool (CMainFrame::*pfnChecked)() const; // null: not a check item
    };
    static std::span<const FrameCommand> FrameCommands();

    bool CreateBars();
    bool CreateToolBar();
    void CreateClient();
    void RegisterPrinting();
    void PlaceWindow();
    void StoreLayout();
    void OnPostedMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
    void OnCaptureFinished();
    void OnShowMessage(std::uint32_t nTextId, bool bError);
    void OnLiveFrame();
    // The status bar's recording line, or its idle text again when no recording runs.
    void ShowRecordingStatus();
    void OnActiveSyncHintTimer();
    void HideThumbnailColumn();
    void ShowThumbnailColumn();
    void EnterFullScreen();
    void JoinWorkers();

    // Command actions and rules (MainFrameCommands.cpp).
    void OnConnect();
    void OnDisconnect();
    void OnDeleteCapture();
    void OnDeleteAllCaptures();
    void OnFileSave();
    void OnViewScaleToWindow() { OnViewZoomMode(SettingId::ScaleToWindow); }
    void OnViewFitToWidth() { OnViewZoomMode(SettingId::FitToWidth); }
    void OnViewOriginalSize() { OnViewZoomMode(SettingId::OriginalSize); }
    void OnHelpContents();
    void OnHelpIndex();
    void OnHelpSearch();
    void OnContextHelp();
    void OnFileNew();
    void OnFileOpen();
    void OnFilePrintSetup();
    void OnAppExit();
    bool CanCapture() const;
    bool CanSwitchLiveMode() const;
    bool CanRecord() const;
    bool IsRecording() const;
    bool CanConnect() const;
    bool IsConnected() const;
    bool HasThumbnails() const;
    bool HasSelection() const;
    bool IsLiveMode() const;
    bool IsScaleToWindow() const;
    bool IsFitToWidth() const;
    bool IsOriginalSize() const;
    bool IsToolbarSetting() const;
    bool IsStatusBarSetting() const;
    bool IsContextHelpOff() const;

    CGlimmerdriftDoc* m_pDoc;
    IFrameSession* m_pSession = nullptr;
    gd::desktop::MessageTarget m_target;
    gd::desktop::WindowTimers m_timers;
    CDocumentUser m_user;
    CProgressDialog m_progressDlg;
    CaptureThreadData m_captureData;
    std::thread m_captureThread;
    CLiveCapture m_liveCapture;
    std::map<std::uint32_t, std::function<void()>> m_externalCommands;

    CMenuBar* m_pMenuBar = nullptr;
    QToolBar* m_pToolBar = nullptr;
    QWidget* m_pRebar = nullptr;
    QStatusBar* m_pStatusBar = nullptr;
    QLabel* m_pIdleText = nullptr;
    CSplitterWndEx* m_pSplitter = nullptr;
    CThumbnailView* m_pThumbView = nullptr;
    CGlimmerdriftView* m_pScreenView = nullptr;

    bool m_bAltAlone = false; // Alt is down and nothing else was pressed since
    bool m_bCaptureIdle = true;
    bool m_bLiveTickRunning = false;
    bool m_bThumbnailsShown = true;
    bool m_bFullScreen = false;
    QRect m_rcFullScreen;
    bool m_bToolbarWasVisible = false;
    bool m_bStatusBarWasVisible = false;
    bool m_bThumbnailsWereShown = false;
    // The placement before full-screen mode: the window's own record and its normal rectangle
    // (frame position, client size), which is what a close in full-screen mode stores.
    QByteArray m_savedPlacement;
    QRect m_rcSavedNormal;
    bool m_bSavedMaximized = false;
};
