// CMainFrame's captures: one capture through the worker and its progress dialog, and live
// mode's tick on timer 3.
#include "MainFrame.h"

#include "FrameSession.h"
#include "GlimmerdriftDoc.h"
#include "LogStream.h"
#include "StringTable.h"
#include "UIResourceIds.h"

#include <QLabel>
#include <QTimer>

void CMainFrame::OnCapture()
{
    LogAt(3) << "CMainFrame::OnCapture - begin";
    // The previous worker has posted its end (capture idle); its thread may still be returning.
    if (m_captureThread.joinable())
        m_captureThread.join();
    m_captureData = CaptureThreadData();
    m_captureData.pProgressDlg = &m_progressDlg;
    m_captureData.hFrame = GetSafeHwnd();
    m_captureData.pSession = m_pSession;
    // No second capture (nor live mode) until this worker has ended, cancelled or not: it
    // still uses the record and the dialog.
    m_bCaptureIdle = false;
    // The worker starts as soon as the dialog runs: its cancelled flag then belongs to this
    // capture (a new run clears it), and a dialog that cannot run starts no worker at all.
    bool bStarted = false;
    QTimer start;
    start.setSingleShot(true);
    connect(&start, &QTimer::timeout, this, [this, &bStarted] {
        if (m_progressDlg.GetWindow()) {
            m_captureThread = std::thread(DoCaptureThread, &m_captureData);
            bStarted = true;
        }
    });
    start.start(0);

    int nResult = -1;
    try {
        nResult = m_progressDlg.DoModal();
    } catch (...) {
        LogAt(1) << "Caught an exception while in ProgressDlg.DoModal()";
    }
    if (!bStarted) {
        // Nothing was asked of the device; the user hears that the capture failed.
        m_bCaptureIdle = true;
        gd::desktop::PostMessage(GetSafeHwnd(), WM_SHOW_MESSAGE, ids::IDS_CAPTURE_FAILED, 1);
    } else if (nResult != -1 && !m_progressDlg.IsCancelled() && m_pDoc && m_captureData.bSucceeded) {
        // The worker's close ended the dialog: it has written the record. After the user's
        // Cancel it may still be writing, and the capture is not added.
        m_pDoc->AddCapture(m_captureData.szFileName);
    }
    LogAt(3) << "CMainFrame::OnCapture - end";
}

void CMainFrame::OnCaptureFinished()
{
    m_bCaptureIdle = true;
}

void CMainFrame::OnLiveMode()
{
    if (!m_pDoc)
        return;
    if (m_pDoc->IsLiveMode())
        m_pDoc->StopLiveMode();
    else
        m_pDoc->StartLiveMode();
    ShowRecordingStatus();
}

void CMainFrame::OnRecord()
{
    if (!m_pDoc)
        return;
    if (m_pDoc->IsRecording()) {
        m_pDoc->StopRecording();
    } else {
        if (!m_pDoc->IsLiveMode())
            m_pDoc->StartLiveMode();
        // Every pixel as the device drew it, whatever the save format of captures.
        if (m_pSession)
            m_pSession->SetLiveFramesLossless(true);
        m_pDoc->StartRecording();
    }
    ShowRecordingStatus();
}

void CMainFrame::ShowRecordingStatus()
{
    const bool recording = m_pDoc && m_pDoc->IsRecording();
    if (!recording && m_pSession)
        m_pSession->SetLiveFramesLossless(false);
    if (m_pIdleText)
        m_pIdleText->setText(recording ? LoadString(ids::IDS_STATUS_RECORDING)
                                             .arg(QString::number(m_pDoc->RecordingElapsedMs() / 1000.0, 'f', 1),
                                                 QString::number(m_pDoc->RecordingFrames()))
                                       : LoadString(ids::IDS_STATUS_READY));
}

void CMainFrame::OnLiveTick()
{
    // A tick never overlaps the one before: one still asking the device makes this one a
    // no-op, so ticks that fall due meanwhile merge and the rate drops.
    if (m_bLiveTickRunning)
        return;
    if (!m_pSession) {
        if (m_pDoc)
            m_pDoc->RedrawScreenshotView();
        return;
    }
    // The capture runs off this thread, so a slow or silent device never freezes the window.
    m_bLiveTickRunning = m_liveCapture.Start(m_pSession, GetSafeHwnd(), WM_LIVE_FRAME);
}

void CMainFrame::OnLiveFrame()
{
    m_bLiveTickRunning = false;
    if (!m_pDoc)
        return;
    // A failed tick changes nothing and shows nothing; the next one tries again.
    if (m_liveCapture.Succeeded())
        m_pDoc->ShowLiveFrame(m_liveCapture.FileName(), m_liveCapture.TakePicture());
    m_pDoc->RedrawScreenshotView();
    ShowRecordingStatus();
}
