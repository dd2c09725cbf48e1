#include "PeerCheck.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace gd::emu {

namespace {

// The kernel prints addresses as the raw 32-bit words in host order, in hex.
std::string ProcAddress(const sockaddr_storage& address)
{
    char text[64];
    if (address.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
        std::snprintf(text, sizeof text, "%08X:%04X", v4->sin_addr.s_addr, ntohs(v4->sin_port));
        return text;
    }
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
    std::uint32_t words[4];
    std::memcpy(words, &v6->sin6_addr, sizeof words);
    std::snprintf(
        text, sizeof text, "%08X%08X%08X%08X:%04X", words[0], words[1], words[2], words[3], ntohs(v6->sin6_port));
    return text;
}

bool IsLoopback(const sockaddr_storage& address)
{
    if (address.ss_family == AF_INET)
        return (ntohl(reinterpret_cast<const sockaddr_in*>(&address)->sin_addr.s_addr) >> 24) == 127;
    if (address.ss_family == AF_INET6) {
        const auto& a = reinterpret_cast<const sockaddr_in6*>(&address)->sin6_addr;
        if (IN6_IS_ADDR_LOOPBACK(&a))
            return true;
        return IN6_IS_ADDR_V4MAPPED(&a) && a.s6_addr[12] == 127;
    }
    return false;
}

// The uid owning the socket whose local address is `local`, or -1.
long OwnerOf(const char* table, const std::string& local)
{
    std::ifstream in(table);
    std::string line;
    std::getline(in, line); // header
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, localAddress, remote, state, queues, timer, retransmits;
        long uid = -1;
        if (!(fields >> slot >> localAddress >> remote >> state >> queues >> timer >> retransmits >> uid))
            continue;
        if (localAddress == local)
            return uid;
    }
    return -1;
}

} // namespace

bool PeerIsSameUser(int connectedFd)
{
    sockaddr_storage peer {};
    socklen_t length = sizeof peer;
    if (::getpeername(connectedFd, reinterpret_cast<sockaddr*>(&peer), &length) != 0)
        return false;
    if (peer.ss_family != AF_INET && peer.ss_family != AF_INET6)
        return false;
    if (!IsLoopback(peer))
        return true;
    // An IPv4 client of a dual-stack listener appears as ::ffff:a.b.c.d; its own socket is IPv4.
    if (peer.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&peer);
        if (IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr)) {
            sockaddr_in v4 {};
            v4.sin_family = AF_INET;
            v4.sin_port = v6->sin6_port;
            std::memcpy(&v4.sin_addr, v6->sin6_addr.s6_addr + 12, 4);
            peer = {};
            std::memcpy(&peer, &v4, sizeof v4);
        }
    }
    const std::string local = ProcAddress(peer);
    const long uid = OwnerOf(peer.ss_family == AF_INET ? "/proc/net/tcp" : "/proc/net/tcp6", local);
    if (uid < 0)
        return false; // a loopback peer whose socket cannot be found is not trusted
    return static_cast<uid_t>(uid) == ::getuid();
}

} // namespace gd::emu
