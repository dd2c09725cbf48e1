/*
 * Runs live-frame captures on one thread that lives from the first Start until Stop. Start records
 * the request under the mutex and wakes the thread. Run copies the request, captures with the
 * mutex released, stores the results, clears busy and then posts the message. Stop sets the
 * stopping flag and joins the thread.
 */
#include "LiveCapture.h"

#include "FrameSession.h"
#include "LogStream.h"

#include <utility>

CLiveCapture::~CLiveCapture()
{
    Stop();
}

bool CLiveCapture::Start(IFrameSession* pSession, gd::desktop::WindowHandle hNotify, unsigned message)
{
    {
        const std::lock_guard lock(m_mutex);
        // m_bStopping is never cleared, so after Stop this object refuses every Start.
        if (m_bBusy || m_bStopping)
            return false;
        m_pSession = pSession;
        m_hNotify = hNotify;
        m_nMessage = message;
        m_bRequested = true;
        m_bBusy = true;
        // Only the first Start creates the thread; later ones just wake it.
        if (!m_thread.joinable())
            m_thread = std::thread([this] { Run(); });
    }
    m_wake.notify_one();
    return true;
}

void CLiveCapture::Stop()
{
    {
        const std::lock_guard lock(m_mutex);
        m_bStopping = true;
    }
    m_wake.notify_one();
    // Joinable only if a Start ever made the thread; a second Stop, such as the destructor's,
    // finds it joined and returns.
    if (m_thread.joinable())
        m_thread.join();
}

bool CLiveCapture::IsBusy() const
{
    const std::lock_guard lock(m_mutex);
    return m_bBusy;
}

bool CLiveCapture::Succeeded() const
{
    const std::lock_guard lock(m_mutex);
    return m_bSucceeded;
}

QString CLiveCapture::FileName() const
{
    const std::lock_guard lock(m_mutex);
    return m_strFileName;
}

gd::codec::Picture CLiveCapture::TakePicture()
{
    const std::lock_guard lock(m_mutex);
    return std::exchange(m_picture, gd::codec::Picture());
}

void CLiveCapture::Run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        // A request that came before Stop is still carried out.
        m_wake.wait(lock, [this] { return m_bRequested || m_bStopping; });
        // Stopping with no request pending: the thread ends.
        if (!m_bRequested)
            return;
        m_bRequested = false;
        IFrameSession* pSession = m_pSession;
        const gd::desktop::WindowHandle hNotify = m_hNotify;
        const unsigned message = m_nMessage;
        // Released for the capture so the getters, IsBusy and Stop do not block on it; m_bBusy
        // stays true meanwhile, so Start keeps refusing.
        lock.unlock();

        bool bSucceeded = false;
        QString strName;
        gd::codec::Picture picture;
        try {
            // A null session counts as a failure; a throw leaves bSucceeded false, and the message
            // is still posted below.
            bSucceeded = pSession && pSession->CaptureLiveFrame(strName, picture);
        } catch (...) {
            LogAt(1) << "Caught an exception while in the live capture";
        }

        lock.lock();
        m_bSucceeded = bSucceeded;
        m_strFileName = std::move(strName);
        // A failed capture clears the picture, so TakePicture returns an empty one.
        m_picture = bSucceeded ? std::move(picture) : gd::codec::Picture();
        m_bBusy = false;
        // Posted outside the lock: the frame, woken by the message, reads the results at once
        // and would otherwise wait for this thread to be scheduled again to release them.
        lock.unlock();
        gd::desktop::PostMessage(hNotify, message, 0, 0);
        // Locked again because the wait at the top of the loop needs the lock held.
        lock.lock();
    }
}
