// librapi.so: the remote API as a client of the device-link wire protocol (RapiWire.h); every
// request and reply goes through its message in RapiMessages.h.

#include "Rapi.h"
#include "RapiMessages.h"
#include "WireSocket.h"

#include <atomic>
#include <cstring>
#include <new>

using namespace gd::activesync;

namespace {

// The library's one session. It ends with the library: when the library is unloaded (or the
// process ends) its connection is closed and freed, also when the program never called
// CeRapiUninit or the device went away without a word. Callers are done before that: the
// program unloads the library only after its last call, and ends its session before it exits.
RapiConnection& Link()
{
    // Constructed on first use by any entry point; the language makes that construction
    // thread-safe.
    static RapiConnection link;
    return link;
}

// Per thread, so CeGetLastError reports the calling thread's own failures. A successful call never
// resets it, so it holds the last failure.
thread_local DWORD t_lastError = 0;
// Reply buffers keep their capacity from call to call: a 200 KiB answer then costs no fresh
// pages (and their faults) each time.
thread_local std::vector<std::uint8_t> t_reply;
// Process-wide. Set by link failures in Transact and by a failed CeRapiInit, and reset to S_OK
// only when CeRapiInit connects anew.
std::atomic<HRESULT> g_lastRapiError { S_OK };

// Handles from kRootMin to kRootMax are roots that CeRegCloseKey accepts without a call.
// CeRegOpenKeyEx and CeRegQueryValueEx refuse any key above kRootMax.
constexpr std::uint32_t kRootMin = 0x80000000u;
constexpr std::uint32_t kRootMax = 0x80000002u;

// LinkFailed means no reply arrived, Malformed means the reply did not decode, and Answered means
// it decoded, with reply.error possibly nonzero.
enum class Outcome { LinkFailed, Malformed, Answered };

// One call: sends the request and decodes its reply, whose byte blocks then point into the
// thread's reply buffer (valid until the thread's next call). What went wrong is the thread's
// last error: a link failure (ERROR_TIMEOUT, ERROR_NOT_CONNECTED or ERROR_CONNECTION_ABORTED,
// also CeRapiGetError), a reply too short for its operation (ERROR_GEN_FAILURE: a device fault),
// or the device's own error (reply.error, Answered).
template <class Request> Outcome Transact(const Request& request, typename Request::Reply& reply)
{
    // The reply bytes land in the thread's reusable t_reply.
    const CallStatus status = Link().Call(Request::kOp, EncodePayload(request), t_reply, RapiCallTimeoutMs());
    if (status != CallStatus::Ok) {
        // Timeout and NotConnected map to their own errors. Every other status, such as a lost
        // link or a close from another thread, gives ERROR_CONNECTION_ABORTED.
        const DWORD error = status == CallStatus::Timeout ? ERROR_TIMEOUT
            : status == CallStatus::NotConnected          ? ERROR_NOT_CONNECTED
                                                          : ERROR_CONNECTION_ABORTED;
        t_lastError = error;
        g_lastRapiError = HRESULT_FROM_WIN32(error);
        return Outcome::LinkFailed;
    }
    PayloadReader reader(t_reply);
    if (!Request::Reply::Decode(reader, reply)) {
        t_lastError = ERROR_GEN_FAILURE;
        return Outcome::Malformed;
    }
    // A device error still counts as Answered, so callers can act on codes such as
    // ERROR_MORE_DATA; only a nonzero error overwrites t_lastError.
    if (reply.error != 0)
        t_lastError = reply.error;
    return Outcome::Answered;
}

// The call was answered with error 0.
template <class Request> bool Succeeds(const Request& request, typename Request::Reply& reply)
{
    // Only for operations where any device error means failure; the cause is then in t_lastError.
    return Transact(request, reply) == Outcome::Answered && reply.error == 0;
}

std::u16string Text(LPCWSTR text)
{
    // A null text is sent as an empty one rather than refused here.
    return text ? std::u16string(text) : std::u16string();
}

HANDLE ToHandle(std::uint32_t h)
{
    // A wire handle widens into a HANDLE. The wire's invalid value becomes INVALID_HANDLE_VALUE,
    // so callers compare against it as usual.
    return h == kInvalidWireHandle ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(std::uintptr_t { h });
}

bool FromHandle(HANDLE handle, std::uint32_t& out)
{
    const auto value = reinterpret_cast<std::uintptr_t>(handle);
    // Refuses, without a call, anything that cannot be a 32-bit wire handle: 0,
    // INVALID_HANDLE_VALUE, or a value above 0xFFFFFFFE.
    if (handle == INVALID_HANDLE_VALUE || value == 0 || value > 0xFFFFFFFEu) {
        t_lastError = ERROR_INVALID_HANDLE;
        return false;
    }
    out = static_cast<std::uint32_t>(value);
    return true;
}

// The answer of a stream-form call: every byte the device function wrote, read in order.
class ReplyStream final : public IRAPIStream {
public:
    // Owns its bytes, so the stream stays valid after the thread's reply buffer is reused.
    explicit ReplyStream(std::vector<std::uint8_t> data)
        : m_data(std::move(data))
    {
    }
    HRESULT QueryInterface(const IID& iid, void** object) override { return QueryRapiStream(this, iid, object); }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        const ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }
    // Copies what is left, up to count, and reports S_FALSE on a short read. With 10 bytes left
    // and count 16, 10 are copied, *read is 10 and the result is S_FALSE. A later read gives 0 and
    // S_FALSE, and a zero count gives S_OK.
    HRESULT Read(void* buffer, ULONG count, ULONG* read) override
    {
        if (!buffer && count)
            return E_POINTER;
        // m_pos never passes the size, so left cannot wrap.
        const std::size_t left = m_data.size() - m_pos;
        const std::size_t n = count < left ? count : left;
        if (n)
            std::memcpy(buffer, m_data.data() + m_pos, n);
        m_pos += n;
        if (read)
            *read = static_cast<ULONG>(n);
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Write(const void*, ULONG, ULONG* written) override
    {
        if (written)
            *written = 0;
        return E_NOTIMPL; // the device function has finished; nobody reads further input
    }

private:
    // Starts at one: the reference CeRapiInvoke hands to the caller.
    std::atomic<ULONG> m_refs { 1 };
    std::vector<std::uint8_t> m_data;
    std::size_t m_pos = 0;
};

} // namespace

extern "C" {

// A session that is up is tested with a ping, bounded by the full call timeout, before it is kept.
__attribute__((visibility("default"))) HRESULT CeRapiInit()
{
    const int timeout = RapiCallTimeoutMs();
    const Endpoint endpoint = DeviceEndpointFromEnvironment();
    // A session that is up, to the device asked for, and answering is kept; anything else is
    // replaced by a new one.
    if (Link().IsConnected() && Link().ConnectedTo(endpoint)) {
        // Any answer shows the session is alive.
        std::vector<std::uint8_t> reply;
        if (Link().Call(PingRequest::kOp, EncodePayload(PingRequest {}), reply, timeout) == CallStatus::Ok)
            return S_OK;
    }
    // Otherwise connects afresh, also when the session pointed elsewhere or the ping failed.
    const CallStatus status = Link().Connect(endpoint, timeout, u"librapi");
    if (status == CallStatus::Ok) {
        g_lastRapiError = S_OK;
        return S_OK;
    }
    // Refused, where the device answered but would not accept the handshake, gives
    // ERROR_NOT_SUPPORTED; any other failure gives ERROR_NOT_CONNECTED.
    const DWORD error = status == CallStatus::Timeout ? ERROR_TIMEOUT
        : status == CallStatus::Refused               ? ERROR_NOT_SUPPORTED
                                                      : ERROR_NOT_CONNECTED;
    t_lastError = error;
    g_lastRapiError = HRESULT_FROM_WIN32(error);
    // The result itself is always E_FAIL; the specific cause is in CeGetLastError and
    // CeRapiGetError.
    return E_FAIL;
}

__attribute__((visibility("default"))) HRESULT CeRapiUninit()
{
    // The link is closed either way; E_FAIL only says no session was up.
    const bool was = Link().IsConnected();
    Link().Close(true);
    return was ? S_OK : E_FAIL;
}

__attribute__((visibility("default"))) HRESULT CeRapiGetError()
{
    return g_lastRapiError.load();
}

__attribute__((visibility("default"))) DWORD CeGetLastError()
{
    return t_lastError;
}

// The output pointers are cleared first, so every failure leaves them null and zero.
__attribute__((visibility("default"))) HRESULT CeRapiInvoke(LPCWSTR pDllPath, LPCWSTR pFunctionName, DWORD cbInput,
    BYTE* pInput, DWORD* pcbOutput, BYTE** ppOutput, IRAPIStream** ppIRAPIStream, DWORD /*dwReserved*/)
{
    if (pcbOutput)
        *pcbOutput = 0;
    if (ppOutput)
        *ppOutput = nullptr;
    if (ppIRAPIStream)
        *ppIRAPIStream = nullptr;
    // Input bytes are required only when cbInput is nonzero; a zero count with a null pointer is
    // accepted.
    if (!pDllPath || !pFunctionName || (cbInput && !pInput)) {
        t_lastError = ERROR_INVALID_PARAMETER;
        return E_INVALIDARG;
    }
    // A non-null stream pointer selects the stream form, and ppOutput is then left null.
    const bool streamForm = ppIRAPIStream != nullptr;
    const InvokeRequest request { .module = Text(pDllPath),
        .function = Text(pFunctionName),
        .input = { pInput, cbInput },
        .streamForm = streamForm };
    InvokeReply reply;
    switch (Transact(request, reply)) {
    case Outcome::LinkFailed:
        return HRESULT_FROM_WIN32(t_lastError);
    case Outcome::Malformed:
        return E_FAIL;
    case Outcome::Answered:
        break;
    }
    // The device's result is passed on when it is a failure HRESULT. Otherwise its Win32 error is
    // wrapped: a result of 0 with error E gives HRESULT_FROM_WIN32(E).
    if (reply.error != 0)
        return reply.result < 0 ? reply.result : HRESULT_FROM_WIN32(reply.error);
    const ByteView output = reply.output;
    if (streamForm) {
        *ppIRAPIStream = new (std::nothrow) ReplyStream({ output.begin(), output.end() });
        if (!*ppIRAPIStream) {
            t_lastError = ERROR_NOT_ENOUGH_MEMORY;
            return E_OUTOFMEMORY;
        }
        // Returns the device function's own result, which may be any success code.
        return reply.result;
    }
    // Empty output leaves *ppOutput null and the size 0; with no ppOutput the bytes are dropped.
    if (!output.empty() && ppOutput) {
        auto* buffer = static_cast<BYTE*>(std::malloc(output.size()));
        if (!buffer) {
            t_lastError = ERROR_NOT_ENOUGH_MEMORY;
            return E_OUTOFMEMORY;
        }
        std::memcpy(buffer, output.data(), output.size());
        *ppOutput = buffer;
        if (pcbOutput)
            *pcbOutput = static_cast<DWORD>(output.size());
    }
    return reply.result;
}

// The security attributes and template handle are ignored. Failure gives INVALID_HANDLE_VALUE,
// with the cause in CeGetLastError.
__attribute__((visibility("default"))) HANDLE CeCreateFile(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
    void*, DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE)
{
    const CreateFileRequest request { .path = Text(lpFileName),
        .access = dwDesiredAccess,
        .share = dwShareMode,
        .disposition = dwCreationDisposition,
        .attributes = dwFlagsAndAttributes };
    CreateFileReply reply;
    return Succeeds(request, reply) ? ToHandle(reply.handle) : INVALID_HANDLE_VALUE;
}

__attribute__((visibility("default"))) BOOL CeDeleteFile(LPCWSTR lpFileName)
{
    DeleteFileReply reply;
    return Succeeds(DeleteFileRequest { .path = Text(lpFileName) }, reply) ? TRUE : FALSE;
}

__attribute__((visibility("default"))) BOOL CeWriteFile(
    HANDLE hFile, const void* lpBuffer, DWORD nNumberOfBytesToWrite, DWORD* lpNumberOfBytesWritten, void*)
{
    // Zeroed first, so a failing call reports nothing written.
    if (lpNumberOfBytesWritten)
        *lpNumberOfBytesWritten = 0;
    std::uint32_t handle = 0;
    if (!FromHandle(hFile, handle))
        return FALSE;
    // A zero-byte write with a null buffer is still passed to the device.
    if (nNumberOfBytesToWrite && !lpBuffer) {
        t_lastError = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    const WriteFileRequest request { .handle = handle,
        .data = { static_cast<const std::uint8_t*>(lpBuffer), nNumberOfBytesToWrite } };
    WriteFileReply reply;
    if (!Succeeds(request, reply))
        return FALSE;
    // The count the device reports, which can be less than requested.
    if (lpNumberOfBytesWritten)
        *lpNumberOfBytesWritten = reply.written;
    return TRUE;
}

__attribute__((visibility("default"))) BOOL CeCloseHandle(HANDLE hObject)
{
    std::uint32_t handle = 0;
    if (!FromHandle(hObject, handle))
        return FALSE;
    CloseHandleReply reply;
    return Succeeds(CloseHandleRequest { .handle = handle }, reply) ? TRUE : FALSE;
}

__attribute__((visibility("default"))) DWORD CeGetFileAttributes(LPCWSTR lpFileName)
{
    GetFileAttributesReply reply;
    return Succeeds(GetFileAttributesRequest { .path = Text(lpFileName) }, reply) ? reply.attributes
                                                                                  : INVALID_FILE_ATTRIBUTES;
}

__attribute__((visibility("default"))) BOOL CeSetFileAttributes(LPCWSTR lpFileName, DWORD dwFileAttributes)
{
    SetFileAttributesReply reply;
    return Succeeds(SetFileAttributesRequest { .path = Text(lpFileName), .attributes = dwFileAttributes }, reply)
        ? TRUE
        : FALSE;
}

__attribute__((visibility("default"))) BOOL CeGetVersionEx(CEOSVERSIONINFO* info)
{
    // The caller must fill in the size field first; a null or differently sized record fails
    // without a call.
    if (!info || info->dwOSVersionInfoSize != sizeof(CEOSVERSIONINFO)) {
        t_lastError = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    GetVersionReply reply;
    if (!Succeeds(GetVersionRequest {}, reply))
        return FALSE;
    CEOSVERSIONINFO v {};
    v.dwOSVersionInfoSize = sizeof v;
    v.dwMajorVersion = reply.major;
    v.dwMinorVersion = reply.minor;
    v.dwBuildNumber = reply.build;
    v.dwPlatformId = reply.platformId;
    // At most 127 units are copied, so the zero-filled record keeps a terminator: a 200-unit text
    // keeps 127 units and szCSDVersion[127] stays 0.
    const std::size_t n = reply.serviceText.size() < 127 ? reply.serviceText.size() : 127;
    std::memcpy(v.szCSDVersion, reply.serviceText.data(), n * sizeof(WCHAR));
    *info = v;
    return TRUE;
}

__attribute__((visibility("default"))) void CeGetSystemInfo(SYSTEM_INFO* info)
{
    if (!info)
        return;
    GetSystemInfoReply reply;
    // There is no result to return, so on failure *info is left untouched and only CeGetLastError
    // tells.
    if (!Succeeds(GetSystemInfoRequest {}, reply))
        return;
    SYSTEM_INFO s {};
    s.wProcessorArchitecture = reply.architecture;
    s.wProcessorLevel = reply.level;
    s.wProcessorRevision = reply.revision;
    s.dwPageSize = reply.pageSize;
    // These are not sent by the device: a fixed granularity and a mask for one processor. The
    // address bounds and processor type stay zero.
    s.dwAllocationGranularity = 65536;
    s.dwNumberOfProcessors = reply.processorCount;
    s.dwActiveProcessorMask = 1;
    *info = s;
}

__attribute__((visibility("default"))) BOOL CeCreateProcess(LPCWSTR lpApplicationName, LPCWSTR lpCommandLine, void*,
    void*, BOOL, DWORD, LPVOID, LPCWSTR, void*, PROCESS_INFORMATION* lpProcessInformation)
{
    if (!lpApplicationName) {
        t_lastError = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    CreateProcessReply reply;
    if (!Succeeds(
            CreateProcessRequest { .program = Text(lpApplicationName), .commandLine = Text(lpCommandLine) }, reply))
        return FALSE;
    if (lpProcessInformation)
        *lpProcessInformation = PROCESS_INFORMATION { nullptr, nullptr, reply.processId, reply.processId };
    return TRUE;
}

__attribute__((visibility("default"))) LONG CeRegOpenKeyEx(HKEY hKey, LPCWSTR lpSubKey, DWORD, DWORD, HKEY* phkResult)
{
    // Registry calls return the Win32 code itself rather than a BOOL.
    if (!phkResult)
        return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    *phkResult = nullptr;
    const auto key = reinterpret_cast<std::uintptr_t>(hKey);
    // Any key from 1 to kRootMax is passed to the device, whether a root or an opened key.
    if (key == 0 || key > kRootMax)
        return static_cast<LONG>(ERROR_INVALID_HANDLE);
    RegOpenKeyReply reply;
    if (!Succeeds(RegOpenKeyRequest { .parent = static_cast<std::uint32_t>(key), .subKey = Text(lpSubKey) }, reply))
        return static_cast<LONG>(t_lastError);
    *phkResult = reinterpret_cast<HKEY>(std::uintptr_t { reply.key });
    return static_cast<LONG>(ERROR_SUCCESS);
}

__attribute__((visibility("default"))) LONG CeRegQueryValueEx(
    HKEY hKey, LPCWSTR lpValueName, DWORD*, DWORD* lpType, BYTE* lpData, DWORD* lpcbData)
{
    if (lpData && !lpcbData)
        return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    const auto key = reinterpret_cast<std::uintptr_t>(hKey);
    if (key == 0 || key > kRootMax)
        return static_cast<LONG>(ERROR_INVALID_HANDLE);
    // room is the caller's buffer size, or 0 for a size query; the device is asked to send no more
    // than that.
    const DWORD room = lpData ? *lpcbData : 0;
    const RegQueryValueRequest request {
        .key = static_cast<std::uint32_t>(key), .name = Text(lpValueName), .room = room
    };
    RegQueryValueReply reply;
    if (Transact(request, reply) != Outcome::Answered)
        return static_cast<LONG>(t_lastError);
    // ERROR_MORE_DATA still reports type and size, so the caller can grow its buffer and ask
    // again.
    if (reply.error != ERROR_SUCCESS && reply.error != ERROR_MORE_DATA)
        return static_cast<LONG>(reply.error);
    if (reply.data.size() > room) { // more than was asked for: a device fault
        t_lastError = ERROR_GEN_FAILURE;
        return static_cast<LONG>(ERROR_GEN_FAILURE);
    }
    if (lpType)
        *lpType = reply.type;
    // The full size of the value, also when it did not fit.
    if (lpcbData)
        *lpcbData = reply.size;
    // With no buffer, room was 0, so an ERROR_MORE_DATA reply counts as a successful size query.
    if (!lpData)
        return static_cast<LONG>(ERROR_SUCCESS); // a size query
    if (reply.error == ERROR_MORE_DATA)
        return static_cast<LONG>(ERROR_MORE_DATA);
    // Cannot overrun lpData: reply.data was checked above to fit within room.
    if (!reply.data.empty())
        std::memcpy(lpData, reply.data.data(), reply.data.size());
    return static_cast<LONG>(ERROR_SUCCESS);
}

__attribute__((visibility("default"))) LONG CeRegCloseKey(HKEY hKey)
{
    const auto key = reinterpret_cast<std::uintptr_t>(hKey);
    // Root keys are never opened, so closing one succeeds without a call.
    if (key >= kRootMin && key <= kRootMax)
        return static_cast<LONG>(ERROR_SUCCESS);
    // Anything that cannot be a 32-bit wire key is refused locally.
    if (key == 0 || key > 0xFFFFFFFEu)
        return static_cast<LONG>(ERROR_INVALID_HANDLE);
    RegCloseKeyReply reply;
    return static_cast<LONG>(
        Succeeds(RegCloseKeyRequest { .key = static_cast<std::uint32_t>(key) }, reply) ? ERROR_SUCCESS : t_lastError);
}

} // extern "C"
