#pragma once
// The device's end of the wire protocol (RapiWire.h): accepts desktop connections on the
// listen address and serves them, one thread per connection: each request goes to its
// operation's handler (RapiHandlers.h), once the link has said Hello.
//
// Only peers of the same user are served: for a loopback peer the owner of the connecting
// socket is looked up (/proc/net/tcp, tcp6) and a connection of another user is closed at
// once. While the cable is pulled, every link is cut and new connections are closed straight
// after they are accepted.

#include "DeviceFileSystem.h"
#include "DeviceState.h"
#include "ModuleHost.h"
#include "UniqueFd.h"

#include <QString>

#include <atomic>
#include <list>
#include <mutex>
#include <thread>

namespace gd::emu {

class RapiServer {
public:
    RapiServer(DeviceState& state, const device::DeviceFileSystem& files, ModuleHost& modules);
    ~RapiServer();
    RapiServer(const RapiServer&) = delete;
    RapiServer& operator=(const RapiServer&) = delete;

    // Binds and listens; port 0 picks a free one (see Port()).
    bool Start(QString& message);
    std::uint16_t Port() const { return m_port; }

    void PullCable(); // cuts every link
    void PlugCable();
    // Says goodbye on every link and stops serving.
    void Shutdown();

private:
    struct Connection {
        desktop::UniqueFd fd;
        std::thread thread;
        std::atomic<bool> done { false };
        std::mutex sendMutex; // replies and the goodbye must not interleave
    };
    void AcceptLoop();
    void Serve(Connection& connection);
    void CutAll();
    void ReapFinished();

    DeviceState& m_state;
    const device::DeviceFileSystem& m_files;
    ModuleHost& m_modules;
    desktop::UniqueFd m_listen;
    desktop::UniqueFd m_wakeRead;
    desktop::UniqueFd m_wakeWrite;
    std::uint16_t m_port = 0;
    std::thread m_acceptThread;
    std::atomic<bool> m_stopping { false };
    std::mutex m_mutex; // guards m_connections
    std::list<Connection> m_connections;
};

} // namespace gd::emu
