#pragma once
// The captures of live mode's ticks, on one worker thread kept for them. A tick hands it the
// session; the thread asks the device (so a slow or silent device never freezes the window)
// and posts a message to the frame when done. One capture at a time: Start refuses while one
// runs. Keeping the thread keeps what the capture path caches per thread (reply buffers,
// the toolkit's thread data), which a thread per tick would build afresh every time.

#include "Picture.h"
#include "WindowMessages.h"

#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>

class IFrameSession;

class CLiveCapture {
public:
    CLiveCapture() = default;
    // Stop().
    ~CLiveCapture();
    CLiveCapture(const CLiveCapture&) = delete;
    CLiveCapture& operator=(const CLiveCapture&) = delete;

    // Starts a live-frame capture with the session; `message` goes to hNotify when it is done
    // (also when it failed or threw). False, doing nothing, while a capture still runs.
    bool Start(IFrameSession* pSession, gd::desktop::WindowHandle hNotify, unsigned message);
    // Waits for a capture in progress and ends the thread.
    void Stop();
    bool IsBusy() const;

    // The last capture's result: whether it succeeded and its file name in the capture cache.
    bool Succeeded() const;
    QString FileName() const;
    // The last capture's picture as the session kept it from writing the file, once; empty when
    // the session kept none (the file is then to be loaded).
    gd::codec::Picture TakePicture();

private:
    void Run();

    mutable std::mutex m_mutex; // guards the members below
    std::condition_variable m_wake;
    std::thread m_thread;
    IFrameSession* m_pSession = nullptr;
    gd::desktop::WindowHandle m_hNotify = 0;
    unsigned m_nMessage = 0;
    bool m_bRequested = false;
    bool m_bBusy = false;
    bool m_bStopping = false;
    bool m_bSucceeded = false;
    QString m_strFileName;
    gd::codec::Picture m_picture;
};
