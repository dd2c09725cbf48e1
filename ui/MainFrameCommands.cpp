// CMainFrame's command table: every command of the menus, the toolbar and the accelerators,
// with its action, its enable rule and its check rule, and the routing of the commands that
// the document and the application handle.
#include "MainFrame.h"

#include "AppCommands.h"
#include "CaptureCache.h"
#include "FrameSession.h"
#include "GlimmerdriftApp.h"
#include "GlimmerdriftDoc.h"
#include "LogStream.h"
#include "PrinterSetup.h"
#include "RegistrySettings.h"
#include "ResourceWidgets.h"
#include "StringTable.h"
#include "UIResourceIds.h"
#include "UiServices.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QWhatsThis>

#include <cerrno>

#include <array>

// Builds the table of frame-handled commands once, on the first call, and keeps it for the
// program's life. QueryCommandState and OnCommand both search it front to back, so an id listed
// twice only ever reaches its first entry.
std::span<const CMainFrame::FrameCommand> CMainFrame::FrameCommands()
{
    using F = CMainFrame;
    // Each entry holds the id, the action, the enable rule and the check rule. A null enable rule
    // means always enabled; a null check rule means not checkable. Adding an entry means raising
    // the 27, because more initialisers than elements do not compile.
    static const std::array<FrameCommand, 27> table { {
        { ids::ID_CAPTURE, &F::OnCapture, &F::CanCapture, nullptr },
        { ids::ID_LIVE_MODE, &F::OnLiveMode, &F::CanSwitchLiveMode, &F::IsLiveMode },
        { ids::ID_RECORD, &F::OnRecord, &F::CanRecord, &F::IsRecording },
        { ids::ID_CONNECT, &F::OnConnect, &F::CanConnect, nullptr },
        { ids::ID_DISCONNECT, &F::OnDisconnect, &F::IsConnected, nullptr },
        { ids::ID_EDIT_COPY, &F::OnEditCopy, &F::HasThumbnails, nullptr },
        { ids::ID_DELETE_CAPTURE, &F::OnDeleteCapture, &F::HasSelection, nullptr },
        { ids::ID_DELETE_ALL_CAPTURES, &F::OnDeleteAllCaptures, &F::HasSelection, nullptr },
        // Save and Save As belong to the document, which asks for a name either way.
        { ids::ID_FILE_SAVE, &F::OnFileSave, &F::HasSelection, nullptr },
        { ids::ID_FILE_SAVE_AS, &F::OnFileSave, &F::HasSelection, nullptr },
        { ids::ID_VIEW_SCALE_TO_WINDOW, &F::OnViewScaleToWindow, nullptr, &F::IsScaleToWindow },
        { ids::ID_VIEW_FIT_TO_WIDTH, &F::OnViewFitToWidth, nullptr, &F::IsFitToWidth },
        { ids::ID_VIEW_ORIGINAL_SIZE, &F::OnViewOriginalSize, nullptr, &F::IsOriginalSize },
        { ids::ID_ZOOM_IN, &F::OnZoomIn, nullptr, nullptr },
        { ids::ID_ZOOM_OUT, &F::OnZoomOut, nullptr, nullptr },
        { ids::ID_VIEW_THUMBNAILS, &F::OnViewThumbnails, nullptr, &F::IsThumbnailsShown },
        { ids::ID_VIEW_FULL_SCREEN, &F::OnViewFullScreen, nullptr, &F::IsFullScreen },
        { ids::ID_VIEW_TOOLBAR, &F::OnViewToolbar, nullptr, &F::IsToolbarSetting },
        { ids::ID_VIEW_STATUS_BAR, &F::OnViewStatusBar, nullptr, &F::IsStatusBarSetting },
        { ids::ID_HELP, &F::OnHelpContents, nullptr, nullptr },
        { ids::ID_HELP_CONTENTS, &F::OnHelpContents, nullptr, nullptr },
        { ids::ID_HELP_INDEX, &F::OnHelpIndex, nullptr, nullptr },
        { ids::ID_HELP_SEARCH, &F::OnHelpSearch, nullptr, nullptr },
        { ids::ID_CONTEXT_HELP, &F::OnContextHelp, &F::IsContextHelpOff, nullptr },
        // The application's commands.
        { ids::ID_FILE_NEW, &F::OnFileNew, nullptr, nullptr },
        { ids::ID_FILE_OPEN, &F::OnFileOpen, nullptr, nullptr },
        { ids::ID_FILE_PRINT_SETUP, &F::OnFilePrintSetup, nullptr, nullptr },
    } };
    return table;
}

// Serves both the menu update and the dispatch in OnCommand. An id found neither in the table nor
// among the external, About and Exit commands comes back as the state was default-constructed.
CMainFrame::CommandState CMainFrame::QueryCommandState(std::uint32_t nID) const
{
    CommandState state;
    for (const FrameCommand& command : FrameCommands()) {
        if (command.nID != nID)
            continue;
        state.bHandled = true;
        // Example: ID_ZOOM_IN has no enable rule and is always enabled; ID_DISCONNECT is enabled
        // only while IsConnected returns true.
        state.bEnabled = !command.pfnEnabled || (this->*command.pfnEnabled)();
        state.bCheckable = command.pfnChecked != nullptr;
        // The && keeps a null check rule from being called through the member pointer.
        state.bChecked = state.bCheckable && (this->*command.pfnChecked)();
        return state;
    }
    // Handled further along the route: commands registered by other parts (the settings
    // sheet, printing) and the application's About and Exit. Anything else nobody handles,
    // and it stays disabled.
    if (m_externalCommands.count(nID) || nID == ids::ID_APP_ABOUT || nID == ids::ID_APP_EXIT) {
        // External, About and Exit commands are always enabled and never checkable.
        state.bHandled = true;
        state.bEnabled = true;
    }
    return state;
}

// The enable rule is checked again first, so an accelerator pressed while its menu item shows
// disabled does nothing.
void CMainFrame::OnCommand(std::uint32_t nID)
{
    const CommandState state = QueryCommandState(nID);
    if (!state.bEnabled)
        return;
    // The table is searched before the external handlers, so SetExternalCommand cannot take over
    // an id the table already lists.
    for (const FrameCommand& command : FrameCommands()) {
        if (command.nID == nID) {
            (this->*command.pfnAction)();
            return;
        }
    }
    if (const auto it = m_externalCommands.find(nID); it != m_externalCommands.end()) {
        // The copy keeps the function alive if the handler erases its own map entry while it runs.
        const std::function<void()> handler = it->second; // it may unregister itself
        handler();
        return;
    }
    // Only About or Exit can get here: the enable check above returned for every other id not in
    // the table or the map.
    if (nID == ids::ID_APP_EXIT)
        OnAppExit();
    else
        OnAppCommand(nID);
}

// Recurses into each submenu, so passing the menu bar updates every menu below it.
void CMainFrame::UpdateCommandUI(QWidget* owner) const
{
    if (!owner)
        return;
    for (QAction* action : owner->actions()) {
        if (QMenu* sub = action->menu()) {
            UpdateCommandUI(sub);
            continue;
        }
        const std::uint32_t id = CommandIdOf(action);
        // Actions carrying no command id are left as they are.
        if (id == 0)
            continue;
        const CommandState state = QueryCommandState(id);
        action->setEnabled(state.bEnabled);
        // setCheckable is applied on every update, so an action whose entry has no check rule
        // loses any checkability set elsewhere.
        action->setCheckable(state.bCheckable);
        if (state.bCheckable)
            action->setChecked(state.bChecked);
    }
}

// An empty function unregisters the id. Registering an id again replaces the earlier handler.
void CMainFrame::SetExternalCommand(std::uint32_t nID, std::function<void()> handler)
{
    if (handler)
        m_externalCommands[nID] = std::move(handler);
    else
        m_externalCommands.erase(nID);
}

// ---- Enable and check rules ----

bool CMainFrame::IsConnected() const
{
    return theApp.IsDeviceConnected();
}

bool CMainFrame::IsLiveMode() const
{
    return m_pDoc && m_pDoc->IsLiveMode();
}

bool CMainFrame::CanCapture() const
{
    // A live tick still asking the device counts as a capture in progress.
    return m_bCaptureIdle && !m_bLiveTickRunning && IsConnected() && !IsLiveMode();
}

bool CMainFrame::CanSwitchLiveMode() const
{
    return m_bCaptureIdle && IsConnected();
}

// While recording, Record stays enabled even when the live-mode conditions fail, so a running
// recording's command stays usable.
bool CMainFrame::CanRecord() const
{
    return IsRecording() || CanSwitchLiveMode();
}

bool CMainFrame::IsRecording() const
{
    return m_pDoc && m_pDoc->IsRecording();
}

bool CMainFrame::CanConnect() const
{
    // Connect needs a session object, whereas Disconnect's rule tests only the connection;
    // OnDisconnect checks the session itself.
    return m_pSession && !IsConnected();
}

bool CMainFrame::HasThumbnails() const
{
    return m_pDoc && m_pDoc->GetThumbCount() > 0;
}

bool CMainFrame::HasSelection() const
{
    // Delete and both Save commands depend on the document having a current capture.
    return m_pDoc && m_pDoc->GetCurrent();
}

bool CMainFrame::IsScaleToWindow() const
{
    // The three zoom checks read separate settings: OnViewZoomMode sets exactly one of them, and
    // the zoom steps clear all three.
    return theSettings.GetBool(SettingId::ScaleToWindow);
}

bool CMainFrame::IsFitToWidth() const
{
    return theSettings.GetBool(SettingId::FitToWidth);
}

bool CMainFrame::IsOriginalSize() const
{
    return theSettings.GetBool(SettingId::OriginalSize);
}

bool CMainFrame::IsToolbarSetting() const
{
    return theSettings.GetBool(SettingId::Toolbar);
}

bool CMainFrame::IsStatusBarSetting() const
{
    return theSettings.GetBool(SettingId::StatusBar);
}

bool CMainFrame::IsContextHelpOff() const
{
    // Disabled while What's This mode is active, so the mode cannot be entered a second time.
    return !QWhatsThis::inWhatsThisMode();
}

// ---- Actions ----

void CMainFrame::OnConnect()
{
    // Repeats the enable rule, so a direct call while already connected does nothing.
    if (m_pSession && !IsConnected())
        m_pSession->Connect();
}

void CMainFrame::OnDisconnect()
{
    if (m_pSession && IsConnected())
        m_pSession->Disconnect();
}

void CMainFrame::OnDeleteCapture()
{
    if (m_pDoc)
        m_pDoc->DeleteCurrent();
}

void CMainFrame::OnDeleteAllCaptures()
{
    if (m_pDoc)
        m_pDoc->DeleteCaptureCache();
}

void CMainFrame::OnFileSave()
{
    if (m_pDoc)
        m_pDoc->DoSave();
}

void CMainFrame::OnHelpContents()
{
    theApp.WinHelp(0, CGlimmerdriftApp::HELP_CONTENTS);
}

void CMainFrame::OnHelpIndex()
{
    // Index differs from Contents only in passing 1 instead of 0, with the same HELP_CONTENTS
    // command.
    theApp.WinHelp(1, CGlimmerdriftApp::HELP_CONTENTS);
}

void CMainFrame::OnHelpSearch()
{
    theApp.WinHelp(0, CGlimmerdriftApp::HELP_FINDER);
}

void CMainFrame::OnContextHelp()
{
    QWhatsThis::enterWhatsThisMode();
}

void CMainFrame::OnFileNew()
{
    // A new document: the capture cache read afresh.
    if (!m_pDoc)
        return;
    m_pDoc->OnNewDocument();
    // Runs after the document has been read again, so the views are set up from the new contents.
    InitialUpdate();
}

void CMainFrame::OnFileOpen()
{
    if (!m_pDoc)
        return;
    // The document template's filter: "Pictures (*.bmp;*.png;...)" in the fourth field of
    // string 128; Qt wants the patterns apart by spaces.
    QString filter = LoadString(ids::IDS_DOC_TEMPLATE).section('\n', 3, 3);
    // Example: "*.bmp;*.png" becomes "*.bmp *.png". A template string with fewer than four fields
    // gives an empty filter.
    filter.replace(';', ' ');
    // The dialog starts in the capture cache folder; an empty result opens nothing.
    const QString path = UiServices().GetOpenFileName(QString(), CaptureCacheFolder(), filter);
    if (!path.isEmpty())
        m_pDoc->OnOpenDocument(path);
}

void CMainFrame::OnFilePrintSetup()
{
    RunPrintSetup(this);
}

void CMainFrame::OnAppExit()
{
    // close() goes through the window's close handling rather than ending the application
    // directly.
    close();
}

// ---- Copy ----

void CMainFrame::OnEditCopy()
{
    LogAt(3) << "CMainFrame::OnEditCopy - begin";
    QClipboard* pClipboard = QGuiApplication::clipboard();
    const CScreenCapture* pCurrent = m_pDoc ? m_pDoc->GetCurrent() : nullptr;
    // With no capture selected the clipboard keeps what it holds.
    if (pClipboard && pCurrent) {
        // The picture as a BMP file, as the drag data carries it, and the picture itself,
        // which the toolkit offers as PNG and the like.
        std::unique_ptr<QMimeData> pData = pCurrent->MakePictureData();
        // A null result leaves the clipboard unchanged and logs ENODATA as the error number.
        if (!pData) {
            LogAt(1) << "Failed to set clipboard data: " << std::int32_t { ENODATA };
        } else {
            // The clipboard takes ownership of the data, hence release: the unique_ptr must not
            // delete it afterwards.
            pClipboard->setMimeData(pData.release());
            // Reads the clipboard back; if it does not now offer image/bmp, EIO is logged, though
            // the clipboard keeps whatever it accepted.
            const QMimeData* held = pClipboard->mimeData();
            if (!held || !held->hasFormat(QStringLiteral("image/bmp")))
                LogAt(1) << "Failed to set clipboard data: " << std::int32_t { EIO };
        }
    }
    LogAt(3) << "CMainFrame::OnEditCopy - end";
}
