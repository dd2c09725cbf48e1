/*
 * Finds the IPv4 TCP connection with both given ports in the kernel's table and reports its
 * receive queue.
 */
#include "TcpQueues.h"

#include <QByteArray>
#include <QFile>

#include <cstdio>

std::optional<std::size_t> TcpUnreadBytes(std::uint16_t localPort, std::uint16_t remotePort)
{
    // Lines "sl local remote state tx_queue:rx_queue ...", numbers in hexadecimal.
    QFile table("/proc/net/tcp");
    if (!table.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray& line : table.readAll().split('\n')) {
        unsigned local = 0, remote = 0, tx = 0, rx = 0;
        // The header row fails the scan, and the first row that matches both ports wins.
        if (std::sscanf(line.constData(), " %*d: %*8x:%x %*8x:%x %*x %x:%x", &local, &remote, &tx, &rx) == 4
            && local == localPort && remote == remotePort)
            return rx;
    }
    return std::nullopt;
}
