#pragma once
// How the desktop reads the Smartphone client's answers on the link (LinkSocket.h): the answer
// to "CAPTURE" is a 32-bit little-endian length N and N bytes of a CompressedPicture, the answer
// to "GET_VERSION" a 32-bit little-endian version number. Everything in them comes from the
// phone and is checked before it is believed: a length of 0 or over kMaxCompressedBytes is
// refused before anything is allocated.
//
// Every failure is logged (level 1) and leaves the connection shut down, since its stream is
// out of step with the commands: the next command connects anew.

#include "LinkSocket.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace gd::device {

// The longest wait the link allows for one receive, in milliseconds.
inline constexpr int kMaxLinkWaitMs = 600000;

// Receives exactly nSize bytes within nBoundMs.
bool ReceiveFromClient(LinkSocket& client, void* pData, std::size_t nSize, int nBoundMs);

// The answer to "CAPTURE": on success data holds exactly the N bytes announced. The length word
// must come within nBoundMs; the picture gets one more second for every 64 KiB it announces
// (at most kMaxLinkWaitMs), so a large picture over a slow link is not refused, nor a trickle
// let go on for ever.
bool ReceiveCaptureAnswer(LinkSocket& client, int nBoundMs, QByteArray& data);

// The answer to "GET_VERSION" within nBoundMs.
bool ReceiveVersionAnswer(LinkSocket& client, int nBoundMs, std::int32_t& nVersion);

} // namespace gd::device
