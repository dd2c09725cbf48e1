// CMainFrame: creation, the window's events, the layout it stores on closing, its timers and
// the document's and the device session's ports.
#include "MainFrame.h"

#include "AlphaToolBar.h"
#include "DlgMessage.h"
#include "GetActiveSyncDlg.h"
#include "GlimmerdriftApp.h"
#include "GlimmerdriftDoc.h"
#include "GlimmerdriftView.h"
#include "LanguageResources.h"
#include "LogStream.h"
#include "MenuBar.h"
#include "PrinterSetup.h"
#include "PropSheetSettings.h"
#include "RegistrySettings.h"
#include "ResourceWidgets.h"
#include "SessionWaitDialog.h"
#include "SplitterWndEx.h"
#include "StringTable.h"
#include "ThumbnailView.h"
#include "UIResourceIds.h"
#include "UiServices.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QShortcut>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace {

// Toolbar buttons (by position in the toolbar resource, separators counted) and their texts.
constexpr std::array<std::pair<int, std::uint32_t>, 8> kButtonTexts { {
    { 0, ids::IDS_TOOLBAR_CAPTURE },
    { 2, ids::IDS_TOOLBAR_LIVE },
    { 3, ids::IDS_TOOLBAR_RECORD },
    { 4, ids::IDS_TOOLBAR_SAVE },
    { 6, ids::IDS_TOOLBAR_DELETE },
    { 7, ids::IDS_TOOLBAR_FIT },
    { 9, ids::IDS_TOOLBAR_SETTINGS },
    { 11, ids::IDS_TOOLBAR_HELP },
} };

// A command's string holds its status-bar prompt, a line break and its tooltip.
void ApplyPrompt(QAction* action, std::uint32_t nID)
{
    const QString text = LoadString(nID);
    if (text.isEmpty())
        return;
    action->setStatusTip(text.section('\n', 0, 0));
    if (const QString tip = text.section('\n', 1, 1); !tip.isEmpty())
        action->setToolTip(tip);
}

void ApplyPrompts(QWidget* owner)
{
    for (QAction* action : owner->actions()) {
        if (QMenu* sub = action->menu())
            ApplyPrompts(sub);
        else if (const std::uint32_t id = CommandIdOf(action))
            ApplyPrompt(action, id);
    }
}

} // namespace

CMainFrame::CMainFrame(CGlimmerdriftDoc* pDoc)
    : m_pDoc(pDoc)
    , m_target(this)
    , m_timers([this](unsigned id) { OnTimer(id); })
    , m_progressDlg(ids::IDD_PROGRESS, this)
{
    setObjectName(QStringLiteral("CMainFrame"));
    if (m_pDoc) {
        m_pDoc->AttachViews(this);
        m_pDoc->AttachTimers(this);
        m_pDoc->AttachUser(&m_user);
        // The caption is the document's title alone.
        m_pDoc->SetTitle();
        setWindowTitle(m_pDoc->GetTitle());
    }
}

CMainFrame::~CMainFrame()
{
    if (qApp)
        qApp->removeEventFilter(this);
    JoinWorkers();
    // A live frame that arrived after the last message was handled: the document takes its
    // file, so that it goes with the document instead of staying in the cache as a capture.
    if (m_bLiveTickRunning && m_liveCapture.Succeeded() && m_pDoc)
        m_pDoc->ShowLiveFrame(m_liveCapture.FileName(), m_liveCapture.TakePicture());
    if (m_pDoc) {
        m_pDoc->AttachViews(nullptr);
        m_pDoc->AttachTimers(nullptr);
        m_pDoc->AttachUser(nullptr);
    }
}

void CMainFrame::JoinWorkers()
{
    // A cancelled capture or a live tick may still wait for the device (at most the remote
    // call's timeout); both use this frame's members until they end.
    if (m_captureThread.joinable())
        m_captureThread.join();
    m_liveCapture.Stop();
}

bool CMainFrame::Create()
{
    CreateClient();
    RegisterPrinting();
    // What the settings sheet stores is read afresh wherever the program next needs it.
    SetExternalCommand(ids::ID_SETTINGS, [] { CPropSheetSettings().DoModal(); });
    m_bThumbnailsShown = theSettings.GetBool(SettingId::ShowThumbnailView);
    if (!m_bThumbnailsShown)
        HideThumbnailColumn();
    if (!CreateBars())
        return false;
    m_pStatusBar->setVisible(theSettings.GetBool(SettingId::StatusBar));
    m_pToolBar->setVisible(theSettings.GetBool(SettingId::Toolbar));
    PlaceWindow();
    // The Alt key reaches the menu bar before any window handles it.
    qApp->installEventFilter(this);
    // Idle: the event loop is about to wait. The toolbar's buttons show the command table's
    // states then (menus refresh as they open).
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread()))
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { UpdateCommandUI(m_pToolBar); });
    return true;
}

void CMainFrame::CreateClient()
{
    m_pSplitter = new CSplitterWndEx(this);
    m_pSplitter->setObjectName(QString::number(kFirstPaneId));
    m_pSplitter->setChildrenCollapsible(false);
    m_pThumbView = new CThumbnailView(m_pSplitter);
    m_pThumbView->SetDocument(m_pDoc);
    m_pThumbView->SetFrame(this);
    m_pThumbView->setMinimumWidth(10);
    m_pScreenView = new CGlimmerdriftView(m_pSplitter);
    m_pScreenView->SetDocument(m_pDoc);
    m_pScreenView->SetFrame(this);
    // The screenshot takes what the window gains or loses; the list keeps its width.
    m_pSplitter->setStretchFactor(0, 0);
    m_pSplitter->setStretchFactor(1, 1);
    m_pSplitter->setSizes({ std::max(10, theSettings.GetInt(SettingId::ThumbViewWidth)), 0 });
    setCentralWidget(m_pSplitter);
}

bool CMainFrame::CreateToolBar()
{
    // Normal, hot and disabled pictures from the one strip.
    auto* toolbar = new CAlphaToolBar(this);
    m_pToolBar = toolbar;
    m_pToolBar->setObjectName(QString::number(kToolbarId));
    m_pToolBar->setMovable(false);
    m_pToolBar->setFloatable(false);
    m_pToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    if (!toolbar->LoadAlphaToolBar(ids::IDR_MAINFRAME, true)) {
        LogAt(1) << "Failed to create toolbar";
        return false;
    }
    const QList<QAction*> items = m_pToolBar->actions();
    for (qsizetype i = 0; i < items.size(); ++i) {
        QAction* action = items[i];
        const std::uint32_t id = CommandIdOf(action);
        if (id == 0)
            continue;
        ApplyPrompt(action, id);
        for (const auto& [position, textId] : kButtonTexts)
            if (position == i)
                action->setText(LoadString(textId));
        connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    }
    // Every button gets button 0's size; a button whose text needs more room is widened just
    // as far, so that no text is cut and the row still fits a window of the default size in
    // languages with long words. All buttons are as high as the highest.
    std::vector<QWidget*> buttons;
    for (QAction* action : m_pToolBar->actions())
        if (QWidget* button = m_pToolBar->widgetForAction(action); button && !action->isSeparator())
            buttons.push_back(button);
    if (!buttons.empty()) {
        QSize size = buttons.front()->sizeHint();
        for (const QWidget* button : buttons)
            size.setHeight(std::max(size.height(), button->sizeHint().height()));
        for (QWidget* button : buttons)
            button->setFixedSize(std::max(size.width(), button->sizeHint().width()), size.height());
    }
    return true;
}

bool CMainFrame::CreateBars()
{
    if (!CreateToolBar())
        return false;

    m_pMenuBar = new CMenuBar(this);
    if (!m_pMenuBar->LoadMenuBar(ids::IDR_MAINFRAME)) {
        LogAt(1) << "Failed to create menubar";
        return false;
    }
    m_pMenuBar->LoadMenuImages(ids::IDR_MENU_IMAGES);
    m_pMenuBar->LoadContextMenu(ids::IDR_CONTEXT_MENU);
    m_pMenuBar->SetHandlers(
        [this](std::uint32_t id) { OnCommand(id); }, [this](QMenu* menu) { UpdateCommandUI(menu); });
    ApplyPrompts(m_pMenuBar);
    if (QMenu* context = m_pMenuBar->GetContextMenu())
        ApplyPrompts(context);

    // The top band: the menu bar, and the toolbar in a row of its own below it.
    m_pRebar = new QWidget(this);
    m_pRebar->setObjectName(QString::number(kRebarId));
    auto* band = new QVBoxLayout(m_pRebar);
    band->setContentsMargins(0, 0, 0, 0);
    band->setSpacing(0);
    band->addWidget(m_pMenuBar);
    band->addWidget(m_pToolBar);
    setMenuWidget(m_pRebar);

    m_pStatusBar = new QStatusBar(this);
    m_pStatusBar->setObjectName(QString::number(kStatusBarId));
    // Shown whenever no command prompt is (Qt hides it while a prompt shows).
    m_pIdleText = new QLabel(LoadString(ids::IDS_STATUS_READY), m_pStatusBar);
    m_pStatusBar->addWidget(m_pIdleText, 1);
    setStatusBar(m_pStatusBar);

    // Keys of the accelerator table work wherever the focus is in this window, also while the
    // menu bar is hidden; like menu items they do nothing while their command is disabled.
    for (const auto& [key, id] : LoadAccelerators(ids::IDR_MAINFRAME)) {
        auto* shortcut = new QShortcut(key, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, id = id] { OnCommand(id); });
    }
    return true;
}

void CMainFrame::PlaceWindow()
{
    const int left = theSettings.GetInt(SettingId::WindowPosLeft);
    const int top = theSettings.GetInt(SettingId::WindowPosTop);
    const int right = theSettings.GetInt(SettingId::WindowPosRight);
    const int bottom = theSettings.GetInt(SettingId::WindowPosBottom);
    if (left == 0 && top == 0 && right == 0 && bottom == 0)
        return; // the system's placement
    move(left, top);
    if (right > left && bottom > top)
        resize(right - left, bottom - top);
    raise();
}

void CMainFrame::RegisterPrinting()
{
    SetExternalCommand(ids::ID_FILE_PRINT, [this] { m_pScreenView->OnFilePrint(AppPrinter()); });
    SetExternalCommand(ids::ID_FILE_PRINT_DIRECT, [this] { m_pScreenView->OnFilePrintDirect(AppPrinter()); });
    SetExternalCommand(ids::ID_FILE_PRINT_PREVIEW, [this] { m_pScreenView->OnFilePrintPreview(AppPrinter()); });
}

void CMainFrame::InitialUpdate()
{
    m_pThumbView->OnInitialUpdate();
    UpdateAllViews();
}

// ---- Window events ----

bool CMainFrame::event(QEvent* event)
{
    if (event->type() == gd::desktop::PostedMessage::EventType()) {
        const auto* message = static_cast<const gd::desktop::PostedMessage*>(event);
        OnPostedMessage(message->Message(), message->WParam(), message->LParam());
        return true;
    }
    if (m_pMenuBar && (event->type() == QEvent::ThemeChange || event->type() == QEvent::ApplicationFontChange))
        m_pMenuBar->RefreshSettings();
    return QMainWindow::event(event);
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    const auto* widget = qobject_cast<const QWidget*>(watched);
    if (!m_pMenuBar || !widget || widget->window() != this)
        return QMainWindow::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        if (key->key() == Qt::Key_Alt && !key->isAutoRepeat()) {
            // Access keys are underlined while Alt is down. (A key event passes here once for
            // every widget it travels up to, so this does only what may be repeated.)
            const bool bDown = event->type() == QEvent::KeyPress;
            m_pMenuBar->ShowKeyboardCues(bDown);
            if (bDown)
                m_bAltAlone = true;
        } else if (event->type() == QEvent::KeyPress) {
            m_bAltAlone = false;
        }
    } else if (event->type() == QEvent::MouseButtonPress) {
        m_bAltAlone = false;
    }
    return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && m_pMenuBar)
        m_pMenuBar->SetActive(isActiveWindow());
    QMainWindow::changeEvent(event);
}

void CMainFrame::contextMenuEvent(QContextMenuEvent* event)
{
    if (m_pMenuBar) {
        m_pMenuBar->ShowContextMenu(event->globalPos());
        event->accept();
    }
}

int CMainFrame::OnMenuChar(QChar ch)
{
    return m_pMenuBar && m_pMenuBar->FindAccessKey(ch) ? -1 : 0;
}

void CMainFrame::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && m_bFullScreen) {
        LeaveFullScreen();
        return;
    }
    // The keyboard-menu command (F10, Alt+Space for the window menu): offered to the menu bar
    // first.
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::NoModifier && m_pMenuBar && m_pMenuBar->OnKeyMenu())
        return;
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::AltModifier && m_pMenuBar
        && m_pMenuBar->OnKeyMenu(' '))
        return;
    // An Alt+character no shortcut took: the menu bar may know it as an access key.
    if ((event->modifiers() & Qt::AltModifier) && !event->text().isEmpty() && OnMenuChar(event->text().at(0)) == -1)
        return;
    QMainWindow::keyPressEvent(event);
}

void CMainFrame::keyReleaseEvent(QKeyEvent* event)
{
    // Alt pressed and released with nothing else between, and no widget took it: the
    // keyboard-menu command, offered to the menu bar.
    if (event->key() == Qt::Key_Alt && !event->isAutoRepeat() && std::exchange(m_bAltAlone, false) && m_pMenuBar
        && m_pMenuBar->OnKeyMenu())
        return;
    QMainWindow::keyReleaseEvent(event);
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    StoreLayout();
    event->accept();
}

void CMainFrame::StoreLayout()
{
    if (isMinimized())
        return;
    // In full-screen mode the window covers the screen; the next start wants the rectangle it
    // had before (frame position, client size, as PlaceWindow takes them).
    const QRect rect = m_bFullScreen ? m_rcSavedNormal : QRect(pos(), size());
    theSettings.SetInt(SettingId::WindowPosLeft, rect.left());
    theSettings.SetInt(SettingId::WindowPosTop, rect.top());
    theSettings.SetInt(SettingId::WindowPosRight, rect.left() + rect.width());
    theSettings.SetInt(SettingId::WindowPosBottom, rect.top() + rect.height());
    // A hidden pane's width is none the user chose: it stays as stored.
    if (m_pDoc && m_pDoc->GetThumbnailView() && m_pThumbView->isVisibleTo(this))
        theSettings.SetInt(SettingId::ThumbViewWidth, m_pThumbView->width());
}

// ---- Messages and timers ----

void CMainFrame::OnPostedMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
{
    switch (message) {
    case WM_CAPTURE_FINISHED:
        OnCaptureFinished();
        break;
    case WM_SHOW_MESSAGE:
        OnShowMessage(static_cast<std::uint32_t>(wParam), lParam != 0);
        break;
    case WM_LIVE_FRAME:
        OnLiveFrame();
        break;
    default:
        break;
    }
}

void CMainFrame::OnShowMessage(std::uint32_t nTextId, bool bError)
{
    UiServices().MessageBox(nTextId, CUiServices::Buttons::Ok,
        bError ? CUiServices::MessageIcon::Error : CUiServices::MessageIcon::Information);
}

void CMainFrame::OnTimer(unsigned id)
{
    switch (id) {
    case TIMER_ACTIVESYNC_HINT:
        OnActiveSyncHintTimer();
        break;
    case TIMER_LIVE_CAPTURE:
        OnLiveTick();
        break;
    default:
        break;
    }
}

void CMainFrame::OnActiveSyncHintTimer()
{
    m_timers.KillTimer(TIMER_ACTIVESYNC_HINT); // it fires once
    if (theApp.IsDeviceActive() || !theSettings.GetBool(SettingId::ShowActiveSyncHint))
        return;
    CDlgMessage dlg(this);
    dlg.m_nTextID = theApp.IsVistaOrLater() ? ids::IDS_DEVICECENTER_HINT : ids::IDS_ACTIVESYNC_HINT;
    dlg.m_bShowCheckBox = true;
    UiServices().MessageBeep();
    if (dlg.DoModal() == ids::IDOK && dlg.m_bDoNotShowAgain)
        theSettings.SetBool(SettingId::ShowActiveSyncHint, false);
}

void CMainFrame::ShowGetActiveSyncDlg()
{
    CGetActiveSyncDlg dlg(this);
    dlg.DoModal();
}

void CMainFrame::ShowHint(std::uint32_t nTextId)
{
    CDlgMessage dlg(this);
    dlg.m_nTextID = nTextId;
    dlg.m_bShowCheckBox = false;
    UiServices().MessageBeep();
    dlg.DoModal();
}

std::unique_ptr<ISessionWait> CMainFrame::CreateWait(SessionWaitKind kind)
{
    return std::make_unique<CSessionWaitDialog>(kind, this);
}

void CMainFrame::SetFrameTimer(unsigned id, int periodMs)
{
    m_timers.SetTimer(id, periodMs);
}

void CMainFrame::SetTimer(int id, int periodMs)
{
    m_timers.SetTimer(static_cast<unsigned>(id), periodMs);
}

void CMainFrame::KillTimer(int id)
{
    m_timers.KillTimer(static_cast<unsigned>(id));
}

// ---- The document's views ----

void CMainFrame::UpdateAllViews()
{
    if (m_pThumbView)
        m_pThumbView->OnUpdate();
    if (m_pScreenView)
        m_pScreenView->OnUpdate();
}

void CMainFrame::ResetScrollSizes()
{
    if (m_pScreenView)
        m_pScreenView->ResetScrollSizes();
}

void CMainFrame::RedrawScreenshotView()
{
    if (m_pScreenView)
        m_pScreenView->RedrawNow();
}

IThumbnailList* CMainFrame::GetThumbnailView()
{
    return m_pThumbView;
}

void CMainFrame::ShowInformation(const QString& text, const QString& caption)
{
    UiServices().MessageBox(text, caption, CUiServices::Buttons::Ok, CUiServices::MessageIcon::Information);
}
