// Fuzz target for the desktop's end of the Smartphone link (device/LinkAnswers.h): the answers
// of the phone client as they come over a real socket. The input's first byte picks the answer
// (bit 0: the capture's length word and picture, else the version word) and the size of the
// pieces the client sends (the other bits: 1 to 128 bytes); the rest is what the client sends,
// piece by piece, each once the desktop has read the one before, then the client closes.
// Whatever arrives: nothing is read outside the buffers, an accepted capture is exactly the
// bytes its length word announced (and is unpacked as a capture is), an accepted version is
// the first four bytes.

#include "CompressedPicture.h"
#include "LinkAnswers.h"

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>

using namespace gd::device;

namespace {

// Long enough never to end a receive: the client always sends or closes.
constexpr int kBoundMs = 60000;

std::uint32_t LittleEndian32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8
        | static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::size_t Unread(int fd)
{
    int n = 0;
    return ::ioctl(fd, FIONREAD, &n) == 0 && n > 0 ? static_cast<std::size_t>(n) : 0;
}

// Sends the bytes piece by piece, each once the desktop's end holds nothing unread (or has
// stopped reading), then closes its end for writing.
void SendPieces(int client, int desktop, const std::uint8_t* data, std::size_t size, std::size_t piece,
    const std::atomic<bool>& stopped)
{
    for (std::size_t at = 0; at < size && !stopped; at += piece) {
        const std::size_t count = std::min(piece, size - at);
        if (::send(client, data + at, count, MSG_NOSIGNAL) != static_cast<ssize_t>(count))
            break;
        while (!stopped && Unread(desktop) > 0)
            std::this_thread::yield();
    }
    ::shutdown(client, SHUT_WR);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const bool capture = (data[0] & 1) != 0;
    const std::size_t piece = 1 + (data[0] >> 1);
    const std::uint8_t* sent = data + 1;
    const std::size_t sentSize = size - 1;

    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return 0;
    const int client = ends[1];
    LinkSocket desktop { gd::desktop::UniqueFd(ends[0]) };
    std::atomic<bool> stopped { false };
    std::thread sender(SendPieces, client, ends[0], sent, sentSize, piece, std::cref(stopped));

    if (capture) {
        QByteArray picture;
        if (ReceiveCaptureAnswer(desktop, kBoundMs, picture)) {
            const std::uint32_t announced = LittleEndian32(sent);
            if (sentSize < 4 + std::size_t { announced } || picture.size() != static_cast<qsizetype>(announced)
                || std::memcmp(picture.constData(), sent + 4, announced) != 0)
                __builtin_trap();
            QByteArray unpacked;
            UnpackCompressedPicture(
                reinterpret_cast<const BYTE*>(picture.constData()), static_cast<std::size_t>(picture.size()), unpacked);
        } else if (!picture.isEmpty()) {
            __builtin_trap();
        }
    } else {
        std::int32_t version = 0;
        if (ReceiveVersionAnswer(desktop, kBoundMs, version)
            && (sentSize < 4 || static_cast<std::uint32_t>(version) != LittleEndian32(sent)))
            __builtin_trap();
    }
    stopped = true;
    sender.join();
    ::close(client);
    return 0;
}
