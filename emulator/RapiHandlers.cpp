#include "RapiHandlers.h"

#include <utility>

namespace gd::emu {

using namespace activesync;

RapiHandler FindRapiHandler(Op op)
{
    // A malformed CloseHandle or RegCloseKey names no handle it could close.
    static constexpr std::pair<Op, RapiHandler> kHandlers[] = {
        { Op::Hello, &ServeHello },
        { Op::Ping, &Decoded<PingRequest, &ServePing> },
        { Op::CreateFile, &Decoded<CreateFileRequest, &ServeCreateFile> },
        { Op::WriteFile, &Decoded<WriteFileRequest, &ServeWriteFile> },
        { Op::ReadFile, &Decoded<ReadFileRequest, &ServeReadFile> },
        { Op::CloseHandle, &Decoded<CloseHandleRequest, &ServeCloseHandle, ERROR_INVALID_HANDLE> },
        { Op::DeleteFile, &Decoded<DeleteFileRequest, &ServeDeleteFile> },
        { Op::GetFileAttributes, &Decoded<GetFileAttributesRequest, &ServeGetFileAttributes> },
        { Op::SetFileAttributes, &Decoded<SetFileAttributesRequest, &ServeSetFileAttributes> },
        { Op::GetVersion, &Decoded<GetVersionRequest, &ServeGetVersion> },
        { Op::GetSystemInfo, &Decoded<GetSystemInfoRequest, &ServeGetSystemInfo> },
        { Op::CreateProcess, &Decoded<CreateProcessRequest, &ServeCreateProcess> },
        { Op::RegOpenKey, &Decoded<RegOpenKeyRequest, &ServeRegOpenKey> },
        { Op::RegQueryValue, &Decoded<RegQueryValueRequest, &ServeRegQueryValue> },
        { Op::RegCloseKey, &Decoded<RegCloseKeyRequest, &ServeRegCloseKey, ERROR_INVALID_HANDLE> },
        { Op::Invoke, &ServeInvoke },
    };
    for (const auto& [key, handler] : kHandlers)
        if (key == op)
            return handler;
    return nullptr;
}

} // namespace gd::emu
