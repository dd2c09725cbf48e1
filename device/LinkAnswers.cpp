/*
 * Reads the client's answers on one link connection. ReceiveFromClient turns a LinkSocket receive
 * with a relative bound into either true or a logged failure that shuts the socket down. The
 * capture and version readers build on it and decode little-endian words byte by byte, so the
 * result does not depend on the host's byte order.
 */
#include "LinkAnswers.h"

#include "CompressedPicture.h"
#include "LogStream.h"

#include <algorithm>

namespace gd::device {
namespace {

// One more second of wait for every this many bytes a picture announces.
constexpr std::uint64_t kPictureBytesPerSecond = 64 * 1024;

std::uint32_t LittleEndian32(const unsigned char* p)
{
    // Bytes 01 00 01 00 give 0x00010001, which is 65537.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8
        | static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

} // namespace

bool ReceiveFromClient(LinkSocket& client, void* pData, std::size_t nSize, int nBoundMs)
{
    // The bound becomes one absolute deadline here, so it covers all the partial reads together,
    // not each one.
    const LinkReceive received = client.Receive(pData, nSize, LinkClock::now() + std::chrono::milliseconds(nBoundMs));
    switch (received.status) {
    case LinkIo::Ok:
        return true;
    case LinkIo::Closed:
        LogAt(1) << "No data read";
        break;
    case LinkIo::Error:
        LogAt(1) << "Failed to receive data: " << static_cast<std::int32_t>(received.nError);
        break;
    case LinkIo::Timeout:
        LogAt(1) << "Failed to receive data: " << static_cast<std::uint64_t>(received.nReceived) << " of "
                 << static_cast<std::uint64_t>(nSize) << " bytes arrived within " << static_cast<std::int32_t>(nBoundMs)
                 << " ms";
        break;
    }
    client.Shutdown();
    return false;
}

bool ReceiveCaptureAnswer(LinkSocket& client, int nBoundMs, QByteArray& data)
{
    data.clear();
    unsigned char sizeWord[4] = {};
    if (!ReceiveFromClient(client, sizeWord, sizeof sizeWord, nBoundMs))
        return false;
    const std::uint32_t nSize = LittleEndian32(sizeWord);
    if (nSize == 0) {
        LogAt(1) << "No data read";
        return false;
    }
    if (nSize > kMaxCompressedBytes) {
        LogAt(1) << "Failed to receive data: the announced length " << nSize << " is larger than a capture can be";
        client.Shutdown(); // the picture that follows would be taken for the next answer
        return false;
    }
    data.resize(static_cast<qsizetype>(nSize));
    // Only whole 64 KiB blocks add time, rounded down: with a 5000 ms bound, 200000 bytes give
    // 5000 + 1000 × 3 = 8000 ms, and anything under 65536 bytes gets no extra time.
    const int nPictureBoundMs
        = static_cast<int>(std::min<std::uint64_t>(nBoundMs + 1000 * (nSize / kPictureBytesPerSecond), kMaxLinkWaitMs));
    if (!ReceiveFromClient(client, data.data(), nSize, nPictureBoundMs)) {
        data.clear();
        return false;
    }
    return true;
}

bool ReceiveVersionAnswer(LinkSocket& client, int nBoundMs, std::int32_t& nVersion)
{
    unsigned char answer[4] = {};
    if (!ReceiveFromClient(client, answer, sizeof answer, nBoundMs))
        return false;
    // The same bits are read as signed, so words from 0x80000000 up become negative versions.
    nVersion = static_cast<std::int32_t>(LittleEndian32(answer));
    return true;
}

} // namespace gd::device
