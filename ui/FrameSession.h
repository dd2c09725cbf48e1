#pragma once
// What the main frame and its capture worker ask of the device session: the Connect and
// Disconnect commands and captures. The application object owns the session itself and
// answers whether it is connected; the frame only holds this view of it, which the program's
// start-up sets and which outlives the frame.

#include "Picture.h"
#include "WindowMessages.h"

#include <QString>

#include <memory>

class CPPCConnector;

class IFrameSession {
public:
    virtual ~IFrameSession() = default;
    // Sets up a session when none is: the Smartphone link or the Pocket PC module.
    virtual void Connect() = 0;
    // Ends the session; the device stays active.
    virtual void Disconnect() = 0;
    // One capture into the capture cache; progress goes to hProgress (0: none). On success
    // strName is the new file's name without its folder. Safe on a worker thread.
    virtual bool CaptureScreen(gd::desktop::WindowHandle hProgress, QString& strName) = 0;
    // A live frame: the same capture without progress, whose file the next frame replaces, so
    // it is not synced to disk. On success `picture` is the new file's picture as loading the
    // file gives it, when the session kept it from the write; else it stays empty.
    virtual bool CaptureLiveFrame(QString& strName, gd::codec::Picture& picture) = 0;
    // While on, live frames are PNG whatever the save format (a recording wants every pixel);
    // single captures, which wait while live mode runs, are not asked for meanwhile.
    virtual void SetLiveFramesLossless(bool /*on*/) { }
};

// The device session's commands as the frame calls them.
std::unique_ptr<IFrameSession> MakeFrameSession(CPPCConnector& connector);
