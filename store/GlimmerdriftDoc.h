#pragma once
// The one document: the list of captures, the current capture, live mode, saving a copy of
// the current capture, and the document title. It reaches the views, the frame's timers and
// the user only through the interfaces of DocumentPorts.h. User-interface thread only.

#include "DocumentPorts.h"
#include "RecordingWriter.h"
#include "ScreenCapture.h"

#include <QElapsedTimer>
#include <QString>

#include <list>
#include <memory>

class CGlimmerdriftDoc {
public:
    static constexpr int kLiveTimerId = 3; // the frame's live capture timer
    static constexpr int kMinTimerPeriodMs = 10;

    CGlimmerdriftDoc();
    // Deletes the last live frame's file, then all items, then the live item.
    ~CGlimmerdriftDoc();
    CGlimmerdriftDoc(const CGlimmerdriftDoc&) = delete;
    CGlimmerdriftDoc& operator=(const CGlimmerdriftDoc&) = delete;

    void AttachViews(IDocumentViews* pViews) { m_pViews = pViews; }
    void AttachTimers(IFrameTimers* pTimers) { m_pTimers = pTimers; }
    void AttachUser(IDocumentUser* pUser) { m_pUser = pUser; }

    bool OnNewDocument();
    // Replaces the list by the capture files of the cache folder (m_pCurrent is not touched).
    void ReadCaptureCache();
    void SelectItem(int index);
    void AddFile(const QString& folder, const QString& name);
    void AddCapture(const QString& name);
    bool OnOpenDocument(const QString& path);
    void DeleteCurrent();
    void DeleteCaptureCache();
    void RefreshThumbnails();

    void StartLiveMode();
    void StopLiveMode();
    // Shows the capture cache's file `name` as the live frame and deletes the previous frame's
    // file. `decoded` is that file's picture when the caller has it already (the session kept
    // it from writing the file); empty, the file is loaded.
    void ShowLiveFrame(const QString& name, gd::codec::Picture decoded = {});
    void RedrawScreenshotView();

    // A recording of live mode's frames (RecordingWriter.h) in the format of the
    // RecordingFormat setting, into the capture cache. Each frame ShowLiveFrame shows goes in
    // with the time it arrived. It ends with StopRecording, or when live mode ends: the file
    // then joins the list as a capture (GD_<start time>, _2, ... on a taken name); a recording
    // cut short or left without a file is told to the user. False when it cannot start.
    bool StartRecording();
    void StopRecording();
    bool IsRecording() const { return m_pRecording != nullptr; }
    // While recording: the seconds and frames so far.
    qint64 RecordingElapsedMs() const { return m_pRecording ? m_recordingClock.elapsed() : 0; }
    int RecordingFrames() const { return m_pRecording ? m_pRecording->FramesTaken() : 0; }
    // The period of the live timer: 1000 / CapturesPerSecond, a setting below 1 counting as 1.
    static int LiveTimerPeriod();

    CScreenCapture* GetShownCapture();
    IThumbnailList* GetThumbnailView() const;
    int GetCurrentIndex() const;

    bool DoSave();
    bool OnSaveDocument(const QString& path);
    // The save dialog for a capture named name; true and the full path when confirmed.
    bool PromptFileName(const QString& name, QString& path);

    void SetTitle(const QString& ignored = QString());
    const QString& GetTitle() const { return m_strTitle; }

    CScreenCapture* GetCurrent() const { return m_pCurrent; }
    bool IsLiveMode() const { return m_bLiveMode; }
    const std::list<std::unique_ptr<CScreenCapture>>& GetCaptures() const { return m_captures; }
    int GetThumbCount() const { return m_nThumbCount; }
    int GetSaveFilterIndex() const { return m_nSaveFilterIndex; }
    const QString& GetLastLiveFile() const { return m_strLastLiveFile; }

private:
    void UpdateAllViews();
    void DestroyAllItems();

    std::list<std::unique_ptr<CScreenCapture>> m_captures;
    int m_nThumbCount = 0;
    CScreenCapture* m_pCurrent = nullptr;
    CScreenCapture m_liveCapture;
    bool m_bLiveMode = false;
    QString m_strLastLiveFile;
    int m_nSaveFilterIndex = -1;
    QString m_strTitle;

    IDocumentViews* m_pViews = nullptr;
    IFrameTimers* m_pTimers = nullptr;
    IDocumentUser* m_pUser = nullptr;

    std::unique_ptr<gd::store::CRecordingWriter> m_pRecording;
    QElapsedTimer m_recordingClock;
    QString m_strRecordingPath; // where it goes: GD_<start time> and the format's extension
};
