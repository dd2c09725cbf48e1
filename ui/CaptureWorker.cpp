#include "CaptureWorker.h"

#include "FrameSession.h"
#include "LogStream.h"
#include "ProgressWindow.h"
#include "UIResourceIds.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

std::atomic<IProgressWindow*> g_pCurrentCaptureDlg { nullptr };

void PostFinished(gd::desktop::WindowHandle hFrame)
{
    gd::desktop::PostMessage(hFrame, WM_CAPTURE_FINISHED, 1, 0);
}

void PostCaptureFailed(gd::desktop::WindowHandle hFrame)
{
    gd::desktop::PostMessage(hFrame, WM_SHOW_MESSAGE, ids::IDS_CAPTURE_FAILED, 1);
}

// Until the window exists, looking every 10 ms; false when the user cancelled first (the
// window is gone again) or it did not appear within the bound.
bool WaitForDialogWindow(const IProgressWindow& dialog)
{
    const auto deadline = std::chrono::steady_clock::now() + kCaptureDialogWait;
    while (dialog.GetSafeHwnd() == 0) {
        if (dialog.IsCancelled() || std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

int RunCapture(CaptureThreadData& data)
{
    IProgressWindow* pDialog = data.pProgressDlg;
    g_pCurrentCaptureDlg = pDialog;
    // A dialog whose window never appears counts as cancelled: nobody would see the capture.
    bool bGiveUp = false;
    if (pDialog) {
        if (WaitForDialogWindow(*pDialog)) {
            PostProgressText(*pDialog, ids::IDS_STATUS_STARTING);
        } else if (!pDialog->IsCancelled()) {
            LogAt(1) << "Failed to show the capture's progress dialog: the capture is not taken";
            bGiveUp = true;
        }
    }
    if (!bGiveUp && (!pDialog || !pDialog->IsCancelled())) {
        if (data.pSession)
            data.bSucceeded = data.pSession->CaptureScreen(pDialog ? pDialog->GetSafeHwnd() : 0, data.szFileName);
        if (pDialog && !pDialog->IsCancelled() && gd::desktop::IsWindow(pDialog->GetSafeHwnd()))
            PostProgressClose(*pDialog);
    }
    // The result is read before the frame hears of the end: from then on a new capture may
    // start and fill the record afresh.
    const bool bSucceeded = data.bSucceeded;
    const gd::desktop::WindowHandle hFrame = data.hFrame;
    PostFinished(hFrame);
    if (!bSucceeded)
        PostCaptureFailed(hFrame);
    // Cleared last: once it is null, everything this worker posts is in the frame's queue.
    g_pCurrentCaptureDlg = nullptr;
    return 0;
}

} // namespace

int DoCaptureThread(CaptureThreadData* pData)
{
    const gd::desktop::WindowHandle hFrame = pData->hFrame;
    try {
        return RunCapture(*pData);
    } catch (...) {
        LogAt(1) << "Caught an exception while in DoCaptureThread()";
        if (IProgressWindow* pDialog = g_pCurrentCaptureDlg.load())
            PostProgressClose(*pDialog);
        // The frame must hear of the end on this way out too, or it would never capture again;
        // and the capture failed, which the user is told.
        PostFinished(hFrame);
        PostCaptureFailed(hFrame);
        g_pCurrentCaptureDlg = nullptr;
        return 0;
    }
}

IProgressWindow* CurrentCaptureDialog()
{
    return g_pCurrentCaptureDlg.load();
}
