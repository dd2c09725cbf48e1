// Live mode of CGlimmerdriftDoc: the live item, the frame's timer 3 and the live frames' files.
#include "GlimmerdriftDoc.h"

#include "CaptureCache.h"
#include "RegistrySettings.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <utility>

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
