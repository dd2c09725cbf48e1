// Files on the device file system, by path or by a handle of the link.

#include "RapiHandlers.h"

#include <unistd.h>

#include <vector>

namespace gd::emu {

using namespace activesync;

namespace {

constexpr std::uint32_t kMaxReadChunk = 4u * 1024u * 1024u;

} // namespace

void ServeCreateFile(
    const RapiDevice& device, RapiSession& session, const CreateFileRequest& request, RapiAnswer& answer)
{
    if (!session.HandleLeft())
        return answer.Put(CreateFileReply { ERROR_TOO_MANY_OPEN_FILES });
    OpenDeviceFile file;
    const DWORD error = device.opens.Open(
        request.path, request.access, request.share, request.disposition, request.attributes, file.fd, file.lease);
    if (error != 0)
        return answer.Put(CreateFileReply { error });
    const std::uint32_t handle = session.nextHandle++;
    session.files[handle] = std::move(file);
    answer.Put(CreateFileReply { .handle = handle });
}

void ServeWriteFile(const RapiDevice&, RapiSession& session, const WriteFileRequest& request, RapiAnswer& answer)
{
    auto it = session.files.find(request.handle);
    if (it == session.files.end())
        return answer.Put(WriteFileReply { ERROR_INVALID_HANDLE });
    const ByteView data = request.data;
    std::size_t written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(it->second.fd.get(), data.data() + written, data.size() - written);
        if (n <= 0)
            break;
        written += static_cast<std::size_t>(n);
    }
    answer.Put(WriteFileReply {
        .error = written == data.size() ? 0 : ERROR_WRITE_FAULT, .written = static_cast<std::uint32_t>(written) });
}

void ServeReadFile(const RapiDevice&, RapiSession& session, const ReadFileRequest& request, RapiAnswer& answer)
{
    auto it = session.files.find(request.handle);
    if (it == session.files.end())
        return answer.Put(ReadFileReply { ERROR_INVALID_HANDLE });
    std::vector<std::uint8_t> data(request.count < kMaxReadChunk ? request.count : kMaxReadChunk);
    const ssize_t n = ::read(it->second.fd.get(), data.data(), data.size());
    data.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    answer.Put(ReadFileReply { .error = n < 0 ? ERROR_READ_FAULT : 0, .data = data });
}

void ServeCloseHandle(const RapiDevice&, RapiSession& session, const CloseHandleRequest& request, RapiAnswer& answer)
{
    answer.Put(CloseHandleReply { session.files.erase(request.handle) == 1 ? 0 : ERROR_INVALID_HANDLE });
}

void ServeDeleteFile(const RapiDevice& device, RapiSession&, const DeleteFileRequest& request, RapiAnswer& answer)
{
    answer.Put(DeleteFileReply { device.opens.Delete(request.path) });
}

void ServeGetFileAttributes(
    const RapiDevice& device, RapiSession&, const GetFileAttributesRequest& request, RapiAnswer& answer)
{
    DWORD attributes = INVALID_FILE_ATTRIBUTES;
    const DWORD error = device.files.GetAttributes(request.path, attributes);
    answer.Put(error ? GetFileAttributesReply { error } : GetFileAttributesReply { .attributes = attributes });
}

void ServeSetFileAttributes(
    const RapiDevice& device, RapiSession&, const SetFileAttributesRequest& request, RapiAnswer& answer)
{
    answer.Put(SetFileAttributesReply { device.files.SetAttributes(request.path, request.attributes) });
}

} // namespace gd::emu
