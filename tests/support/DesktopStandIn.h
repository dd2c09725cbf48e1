#pragma once
// The desktop's side of the phone client's link, for tests: listens on a free loopback port
// (IPv4 or IPv6), accepts the client and talks to it. Every wait is bounded. Part of
// gd_emulator_fixture.
//
//     DesktopStandIn desktop;                       // point the client at desktop.Port()
//     ASSERT_TRUE(desktop.Accept());
//     desktop.Send("GET_VERSION");
//     const std::vector<std::uint8_t> answer = desktop.Receive(4);

#include "WaitUntil.h"

#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

class DesktopStandIn {
public:
    // On 127.0.0.1, or on ::1 for an IPv6 desktop.
    explicit DesktopStandIn(int family = AF_INET);
    ~DesktopStandIn();
    DesktopStandIn(const DesktopStandIn&) = delete;
    DesktopStandIn& operator=(const DesktopStandIn&) = delete;

    std::uint16_t Port() const { return m_port; }

    // Accepts the next connection within the bound (a connection accepted before is closed).
    bool Accept(std::chrono::milliseconds bound = kConditionBound);
    bool Send(const std::string& text) const;
    // Exactly `count` bytes, or what arrived before the client closed or the bound passed.
    std::vector<std::uint8_t> Receive(std::size_t count) const;
    // The client closed the connection (within the bound).
    bool ClosedByClient() const;
    // The client has read everything sent to it: its socket's receive queue (/proc/net/tcp,
    // the connection from its port to ours) is empty.
    bool ReadByClient() const;

private:
    void CloseClient();
    int m_listen = -1;
    int m_client = -1;
    std::uint16_t m_port = 0;
    std::uint16_t m_clientPort = 0;
};
