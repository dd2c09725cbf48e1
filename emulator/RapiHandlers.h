#pragma once
// The device's handlers of the wire protocol's operations, one per operation, found by
// FindRapiHandler (RapiHandlers.cpp). Each reads its request and writes its reply through the
// operation's messages (RapiMessages.h). RapiServer::Serve receives, checks the greeting,
// dispatches here and sends.
//
// Handlers by area: RapiSystemHandlers.cpp (Hello, Ping, GetVersion, GetSystemInfo,
// CreateProcess), RapiFileHandlers.cpp (CreateFile ... SetFileAttributes),
// RapiRegistryHandlers.cpp (RegOpenKey, RegQueryValue, RegCloseKey), RapiInvokeHandler.cpp.

#include "DeviceFileSystem.h"
#include "DeviceState.h"
#include "ModuleHost.h"
#include "OpenFiles.h"
#include "RapiMessages.h"
#include "UniqueFd.h"

#include <QString>

#include <cstdint>
#include <map>

namespace gd::emu {

// The device a link serves.
struct RapiDevice {
    DeviceState& state;
    const device::DeviceFileSystem& files;
    OpenFiles& opens; // what every link has open, for the sharing rules
    ModuleHost& modules;
};

// A file a link has open: its descriptor and its place among the device's open files.
struct OpenDeviceFile {
    desktop::UniqueFd fd;
    OpenFiles::Lease lease;
};

// What one link has open. Handles are numbers of this link, shared by files and keys; a link
// holds at most kMaxHandles of them at once (one more: ERROR_TOO_MANY_OPEN_FILES), so no link
// takes the emulator's descriptors from the others.
struct RapiSession {
    static constexpr std::size_t kMaxHandles = 256;
    std::map<std::uint32_t, OpenDeviceFile> files;
    std::map<std::uint32_t, QString> keys; // the registry path of each open key
    std::uint32_t nextHandle = 1;
    bool greeted = false;
    bool HandleLeft() const { return files.size() + keys.size() < kMaxHandles; }
};

// What a handler answers: the reply payload; a module's answer whose output is sent straight
// after the payload (Invoke: the payload then ends with the output's count, see
// InvokeReply::EncodeHead); whether the link closes once the reply is sent.
struct RapiAnswer {
    activesync::PayloadWriter payload;
    InvokeResult invoked;
    bool closeAfter = false;
    template <class Reply> void Put(const Reply& reply) { reply.Encode(payload); }
};

// A handler reads its request from `request` (the frame's payload).
using RapiHandler
    = void (*)(const RapiDevice& device, RapiSession& session, activesync::PayloadReader& request, RapiAnswer& answer);

// The handler of an operation; nullptr for one the device does not serve.
RapiHandler FindRapiHandler(activesync::Op op);

// Decodes the request and hands it to `serve`. A request that does not decode is answered with
// `malformedError` and the reply's other fields at their defaults.
template <class Request, void (*serve)(const RapiDevice&, RapiSession&, const Request&, RapiAnswer&),
    std::uint32_t malformedError = ERROR_INVALID_PARAMETER>
void Decoded(const RapiDevice& device, RapiSession& session, activesync::PayloadReader& request, RapiAnswer& answer)
{
    Request decoded;
    if (Request::Decode(request, decoded))
        serve(device, session, decoded, answer);
    else
        answer.Put(typename Request::Reply { malformedError });
}

// ---- The handlers -------------------------------------------------------------------------

void ServeHello(const RapiDevice&, RapiSession&, activesync::PayloadReader&, RapiAnswer&);
void ServePing(const RapiDevice&, RapiSession&, const activesync::PingRequest&, RapiAnswer&);
void ServeGetVersion(const RapiDevice&, RapiSession&, const activesync::GetVersionRequest&, RapiAnswer&);
void ServeGetSystemInfo(const RapiDevice&, RapiSession&, const activesync::GetSystemInfoRequest&, RapiAnswer&);
void ServeCreateProcess(const RapiDevice&, RapiSession&, const activesync::CreateProcessRequest&, RapiAnswer&);

void ServeCreateFile(const RapiDevice&, RapiSession&, const activesync::CreateFileRequest&, RapiAnswer&);
void ServeWriteFile(const RapiDevice&, RapiSession&, const activesync::WriteFileRequest&, RapiAnswer&);
void ServeReadFile(const RapiDevice&, RapiSession&, const activesync::ReadFileRequest&, RapiAnswer&);
void ServeCloseHandle(const RapiDevice&, RapiSession&, const activesync::CloseHandleRequest&, RapiAnswer&);
void ServeDeleteFile(const RapiDevice&, RapiSession&, const activesync::DeleteFileRequest&, RapiAnswer&);
void ServeGetFileAttributes(const RapiDevice&, RapiSession&, const activesync::GetFileAttributesRequest&, RapiAnswer&);
void ServeSetFileAttributes(const RapiDevice&, RapiSession&, const activesync::SetFileAttributesRequest&, RapiAnswer&);

void ServeRegOpenKey(const RapiDevice&, RapiSession&, const activesync::RegOpenKeyRequest&, RapiAnswer&);
void ServeRegQueryValue(const RapiDevice&, RapiSession&, const activesync::RegQueryValueRequest&, RapiAnswer&);
void ServeRegCloseKey(const RapiDevice&, RapiSession&, const activesync::RegCloseKeyRequest&, RapiAnswer&);

void ServeInvoke(const RapiDevice&, RapiSession&, activesync::PayloadReader&, RapiAnswer&);

} // namespace gd::emu
