#pragma once
// The stream a remote call hands around: the desktop reads the answer of a stream-form
// CeRapiInvoke from it, and a device function writes its answer into it. Both ends use
// this one declaration.

#include "ComLite.h"

// {FBA8DE11-8B5E-4B5A-9C1E-5C4A2F0D7E31}: our own interface id for the stream.
inline constexpr IID IID_IRAPIStream
    = { 0xFBA8DE11, 0x8B5E, 0x4B5A, { 0x9C, 0x1E, 0x5C, 0x4A, 0x2F, 0x0D, 0x7E, 0x31 } };

class IRAPIStream : public IUnknown {
public:
    // Copies up to count bytes; *read (when given) gets the number copied, 0 at the end.
    // Returns S_OK (0) on success, S_FALSE when fewer than count bytes were left.
    virtual HRESULT Read(void* buffer, ULONG count, ULONG* read) = 0;
    // Appends count bytes; *written (when given) gets the number taken.
    virtual HRESULT Write(const void* buffer, ULONG count, ULONG* written) = 0;

protected:
    ~IRAPIStream() = default;
};

// QueryInterface of a stream implementation: it answers for IUnknown and IRAPIStream.
inline HRESULT QueryRapiStream(IRAPIStream* stream, const IID& iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IRAPIStream) {
        *object = stream;
        stream->AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

// The signature of a device function that CeRapiInvoke calls: input byte count, input bytes,
// place for the output byte count, place for the output buffer (std::malloc'ed; the remote
// API server frees it after sending), the stream (owned by the server; do not release it).
using PFN_RapiExtension
    = HRESULT (*)(DWORD cbInput, BYTE* pInput, DWORD* pcbOutput, BYTE** ppOutput, IRAPIStream* pStream);
