#pragma once
// The device's end of the wire protocol (RapiWire.h): accepts desktop connections on the
// listen address and serves them, one thread per connection: each request goes to its
// operation's handler (RapiHandlers.h), once the link has said Hello.
//
// Only peers of the same user are served: for a loopback peer the owner of the connecting
// socket is looked up (/proc/net/tcp, tcp6) and a connection of another user is closed at
// once. While the cable is pulled, every link is cut and new connections are closed straight
// after they are accepted.
//
// Limits against hostile peers: at most kMaxLinks links at a time (a new one beyond them is
// closed at once, with a log line on stderr); a link must say Hello within kHelloTimeoutMs in
// a frame no longer than kMaxGreetingBody (RapiWire.h), else it is closed; a frame's memory
// grows with its bytes (ReceiveFrame). A link holds at most RapiSession::kMaxHandles open
// handles (RapiHandlers.h).
//
// A request may be held before it is served (control command hold, DeviceState::HoldRequest):
// it waits until it is released, or ends unserved with its link.

#include "DeviceFileSystem.h"
#include "DeviceState.h"
#include "ModuleHost.h"
#include "UniqueFd.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>

namespace gd::emu {

class RapiServer {
public:
    RapiServer(DeviceState& state, const device::DeviceFileSystem& files, OpenFiles& opens, ModuleHost& modules);
    ~RapiServer();
    RapiServer(const RapiServer&) = delete;
    RapiServer& operator=(const RapiServer&) = delete;

    // Binds and listens; port 0 picks a free one (see Port()).
    bool Start(QString& message);
    std::uint16_t Port() const { return m_port; }

    void PullCable(); // cuts every link
    void PlugCable();
    // Says goodbye on every link (within half a second for all of them) and stops serving.
    // Waits at most kLinkEndTimeout for the link threads to end; false when one did not (it is
    // stuck in a device call): the process must then end without destroying this server.
    bool Shutdown();

    static constexpr std::size_t kMaxLinks = 64;
    static constexpr std::chrono::milliseconds kLinkEndTimeout { 1000 };

private:
    struct Connection {
        desktop::UniqueFd fd;
        std::thread thread;
        bool done = false; // under m_mutex; m_linkEnded is notified when it is set
        std::timed_mutex sendMutex; // replies and the goodbye must not interleave
    };
    void AcceptLoop();
    void Serve(Connection& connection);
    // Keeps a held request (DeviceState::HoldRequest) waiting: true once it is released, false
    // when its link ends first (the desktop gave up, the cable was pulled) or the server stops.
    bool WaitWhileHeld(int fd);
    void CutAll();
    void ReapFinished();

    DeviceState& m_state;
    const device::DeviceFileSystem& m_files;
    OpenFiles& m_opens;
    ModuleHost& m_modules;
    desktop::UniqueFd m_listen;
    desktop::UniqueFd m_wakeRead;
    desktop::UniqueFd m_wakeWrite;
    std::uint16_t m_port = 0;
    std::thread m_acceptThread;
    std::atomic<bool> m_stopping { false };
    std::mutex m_mutex; // guards m_connections, each one's done, m_full
    std::condition_variable m_linkEnded;
    std::list<Connection> m_connections;
    bool m_full = false; // kMaxLinks are open (logged once until a link ends)
};

} // namespace gd::emu
