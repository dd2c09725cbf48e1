// Live mode of CGlimmerdriftDoc: the live item, the frame's timer 3 and the live frames' files.
#include "GlimmerdriftDoc.h"

#include "CaptureCache.h"
#include "LogStream.h"
#include "RegistrySettings.h"
#include "StringTable.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace {

constexpr char kProductName[] = "Glimmerdrift";
constexpr std::uint32_t kIdsRecordingCut = 195;
constexpr std::uint32_t kIdsRecordingNothing = 196;

} // namespace

int CGlimmerdriftDoc::LiveTimerPeriod()
{
    // Zero or a negative count would divide by zero or give a negative period.
    const int perSecond = std::max(1, theSettings.GetInt(SettingId::CapturesPerSecond));
    // The desktop's window timers fire at most every 10 ms; a period of 0 would spin.
    return std::max(kMinTimerPeriodMs, 1000 / perSecond);
}

void CGlimmerdriftDoc::StartLiveMode()
{
    if (IThumbnailList* pList = GetThumbnailView())
        pList->DeselectCurrent();
    m_bLiveMode = true;
    m_pCurrent = nullptr;
    if (m_pTimers)
        m_pTimers->SetTimer(kLiveTimerId, LiveTimerPeriod());
    UpdateAllViews();
}

void CGlimmerdriftDoc::StopLiveMode()
{
    StopRecording();
    m_bLiveMode = false;
    SelectItem(0);
    if (m_pTimers)
        m_pTimers->KillTimer(kLiveTimerId);
    // With an empty list SelectItem tells no view, and the last live frame would stay on screen.
    if (!m_pCurrent)
        UpdateAllViews();
}

void CGlimmerdriftDoc::ShowLiveFrame(const QString& name, gd::codec::Picture decoded)
{
    const QString path = CaptureCacheFolder() + '/' + name;
    m_liveCapture.Load(path, std::move(decoded));
    // Two frames of the same second share a name: the file just loaded is the newest frame's
    // and stays (it goes with the next frame or the document).
    if (!m_strLastLiveFile.isEmpty() && QDir::cleanPath(m_strLastLiveFile) != QDir::cleanPath(path))
        QFile::remove(m_strLastLiveFile);
    m_strLastLiveFile = path;
    if (m_pRecording && m_liveCapture.GetPicture()) {
        // A frame of another size (the device rotated) ends the recording with what it has.
        if (!m_pRecording->AddFrame(m_liveCapture.GetPicture()->Image(), m_recordingClock.elapsed())
            && m_pRecording->Refused() != gd::store::CRecordingWriter::FrameRefused::Failed)
            StopRecording();
    }
}

bool CGlimmerdriftDoc::StartRecording()
{
    if (m_pRecording)
        return true;
    const QString folder = CaptureCacheFolder();
    if (folder.isEmpty() || (!QDir(folder).exists() && !QDir().mkpath(folder)))
        return false;
    const bool gif = theSettings.GetInt(SettingId::RecordingFormat) == 1;
    auto pRecording = std::make_unique<gd::store::CRecordingWriter>();
    if (!pRecording->Start(folder, gif ? gd::store::RecordingFormat::Gif : gd::store::RecordingFormat::Apng)) {
        if (m_pUser)
            m_pUser->ShowMessage(LoadString(kIdsRecordingNothing).arg(pRecording->Result().error.Text()),
                kProductName, IDocumentUser::Icon::Error);
        return false;
    }
    m_strRecordingPath = CScreenCapture::BuildCaptureFilePath(
        folder, QDateTime::currentDateTime(), QString::fromLatin1(gif ? ".gif" : ".png"));
    m_pRecording = std::move(pRecording);
    m_recordingClock.start();
    return true;
}

void CGlimmerdriftDoc::StopRecording()
{
    if (!m_pRecording)
        return;
    const std::unique_ptr<gd::store::CRecordingWriter> pRecording = std::move(m_pRecording);
    pRecording->Finish(m_recordingClock.elapsed());
    const QString placed = pRecording->PlaceUnderFreeName(m_strRecordingPath);
    const gd::store::RecordingResult& result = pRecording->Result();
    LogAt(placed.isEmpty() ? 1 : 3) << "Recording " << (placed.isEmpty() ? m_strRecordingPath : placed) << ": "
                                    << result.framesTaken << " frames taken, " << result.framesStored << " stored, "
                                    << result.error.Text();
    if (!placed.isEmpty())
        AddFile(QFileInfo(placed).path(), QFileInfo(placed).fileName());
    if (!m_pUser)
        return;
    if (result.end == gd::store::RecordingEnd::Cut)
        m_pUser->ShowMessage(LoadString(kIdsRecordingCut)
                                 .arg(result.error.Text(), QString::number(result.framesStored), placed),
            kProductName, IDocumentUser::Icon::Error);
    else if (placed.isEmpty() && result.error.Failed())
        m_pUser->ShowMessage(
            LoadString(kIdsRecordingNothing).arg(result.error.Text()), kProductName, IDocumentUser::Icon::Error);
}

void CGlimmerdriftDoc::RedrawScreenshotView()
{
    if (m_pViews)
        m_pViews->RedrawScreenshotView();
}

CScreenCapture* CGlimmerdriftDoc::GetShownCapture()
{
    return m_bLiveMode ? &m_liveCapture : m_pCurrent;
}
