#pragma once
// What the kernel holds for a TCP connection of this machine (IPv4, from /proc/net/tcp): a
// test waits for one side to have read what the other sent, never for time.

#include <cstddef>
#include <cstdint>
#include <optional>

// Bytes waiting to be read at the end with local port `localPort` whose peer has port
// `remotePort`; nullopt when there is no such connection.
std::optional<std::size_t> TcpUnreadBytes(std::uint16_t localPort, std::uint16_t remotePort);
