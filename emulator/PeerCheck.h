#pragma once
// Who is on the other end of an accepted TCP connection: for a peer on this machine (a
// loopback address) the owner of its socket is found in /proc/net/tcp or tcp6. Connections of
// another user are refused; a peer on another machine (only possible when the emulator was
// told to listen on a non-loopback address) cannot be checked this way and is accepted.

namespace gd::emu {

bool PeerIsSameUser(int connectedFd);

} // namespace gd::emu
