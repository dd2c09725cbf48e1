#pragma once
// The emulator's control channel: text lines over a Unix socket (always the private one in
// the emulator's run-time folder, which device programs use; also --control PATH) or over
// standard input (--control -, answers on standard output). Only processes of the same user
// may connect (the private folder is 0700, and the peer's uid is checked).
//
// One command per line, one answer line each: "ok" with what was asked for, or "error <why>".
//   cable pull | cable plug       cut every desktop link and refuse new ones / allow them again;
//                                 raises NET_DISCONNECTED / SYNC_END
//   rotate                        swap the screen's width and height
//   freeze on | freeze off        keep / stop keeping the current frame
//   step MS                       while frozen: the frozen picture's time moves on by MS
//                                 milliseconds (1 to 3600000) and its frame is drawn
//   dump PATH                     write the current frame to PATH (format from the extension,
//                                 BMP by default)
//   event NAME                    raise the system event NAME (NET_DISCONNECTED, SYNC_END, ...)
//   fail EXPORT ERROR             the next remote call of EXPORT fails with Win32 error ERROR
//   hold OPERATION [PASS]         the next desktop request of the wire operation OPERATION
//                                 (RapiWire.h: WriteFile, Invoke, ...), after PASS more of them
//                                 (default 0), waits before it is served until "release", or
//                                 ends unserved when its link ends (the desktop gave up, the
//                                 cable was pulled): a fault can then land while the call is in
//                                 flight. One at a time ("error a request is held")
//   release                       serves the held request ("error nothing is held")
//   status                        "ok type=.. os=.. cpu=A:L screen=WxH cable=plugged|pulled frozen=yes|no
//                                 ticks=N held=OPERATION|-" (N: the screen clock's ticks so far, see
//                                 EmulatorScreen.h; held: the operation of the request held now)
//   ps                            "ok PID:NAME PID:NAME ..." the device's processes
//   start PROGRAM [ARGUMENTS]     starts a device program as CreateProcess does (ProgramLauncher.h),
//                                 the arguments as its command line: "ok PID", or "error NUMBER
//                                 <why>" with the Win32 error (device code's CreateProcessW)
//   window find CLASS|- TITLE|-   "ok ID" of a device window, or "error none"
//   window post ID MESSAGE        sends MESSAGE (a number) to the window's owner
//   subscribe [CLASS TITLE]       turns this connection into an event feed for a device
//                                 process: "ok ID" (ID 0 without a window), then lines
//                                 "event NAME" and "message ID MESSAGE"; the window lives
//                                 while the connection stays open. Lines are sent to a feed
//                                 without waiting: a feed whose buffer cannot take a whole
//                                 line is dropped (closed, with a log line on stderr), so a
//                                 feed that stops reading holds up no one.
//   help                          "ok" and the commands' forms, separated by commas
//   quit                          say goodbye on every link and end the emulator
// Names and titles are single words; use %20 for a space.

#include "DeviceFileSystem.h"
#include "DeviceState.h"
#include "EmulatorScreen.h"
#include "RapiServer.h"
#include "UniqueFd.h"

#include <QString>

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace gd::emu {

class ControlChannel {
public:
    ControlChannel(DeviceState& state, const device::DeviceFileSystem& files, RapiServer& server,
        EmulatorScreen& screen, std::function<void()> quit);
    ~ControlChannel();
    ControlChannel(const ControlChannel&) = delete;
    ControlChannel& operator=(const ControlChannel&) = delete;

    bool Listen(const QString& socketPath, QString& message);
    void ReadStandardInput();
    void Stop();

    // One command line; the answer line without its line break.
    std::string Execute(const std::string& line, int feedFd = -1);
    // Every command's form with what it does, a line each (ceemu --help shows it).
    static std::string CommandSummary();

private:
    struct Window {
        std::uint32_t id;
        QString className;
        QString title;
        int ownerFd; // the subscribed connection; -1 for the device's own windows
    };
    // A subscribed connection. Lines go out through a descriptor of its own (a duplicate of the
    // connection's), so one sent after the connection closed reaches no other connection.
    struct Feed {
        int connectionFd;
        desktop::UniqueFd fd;
        std::mutex sending; // whole lines, one at a time
    };
    void AcceptLoop(int listenFd);
    void ServeConnection(int fd);
    // Sends outside m_mutex and never blocks (see subscribe above).
    void Broadcast(const std::string& line);
    void SendToFeed(const std::shared_ptr<Feed>& feed, const std::string& line);
    std::shared_ptr<Feed> FeedOf(int connectionFd); // takes m_mutex

    DeviceState& m_state;
    const device::DeviceFileSystem& m_files;
    RapiServer& m_server;
    EmulatorScreen& m_screen;
    std::function<void()> m_quit;
    std::atomic<bool> m_stopping { false };
    std::list<desktop::UniqueFd> m_listeners;
    std::list<std::thread> m_threads;
    std::list<std::string> m_socketPaths;
    std::mutex m_mutex; // guards the members below; never held while sending
    std::list<int> m_connections;
    std::list<std::shared_ptr<Feed>> m_feeds;
    std::list<Window> m_windows;
    std::uint32_t m_nextWindow = 0x1000;
};

} // namespace gd::emu
