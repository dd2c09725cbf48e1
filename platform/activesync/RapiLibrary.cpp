// librapi.so: the remote API as a client of the device-link wire protocol (RapiWire.h).

#include "Rapi.h"
#include "RapiWire.h"
#include "WireSocket.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>

using namespace gd::activesync;

namespace {

RapiConnection& Link()
{
    static RapiConnection* link = new RapiConnection; // outlives callers during process exit
    return *link;
}

thread_local DWORD t_lastError = 0;
// Reply buffers keep their capacity from call to call: a 200 KiB answer then costs no fresh
// pages (and their faults) each time.
thread_local std::vector<std::uint8_t> t_reply;
std::atomic<HRESULT> g_lastRapiError { S_OK };

constexpr std::uint32_t kRootMin = 0x80000000u;
constexpr std::uint32_t kRootMax = 0x80000002u;

// Sends a request and hands back the reader positioned after the error field. A link failure
// or a device error sets the thread's last error; the result is then empty.
class Transaction {
public:
    Transaction(Op op, PayloadWriter& request)
        : m_reply(t_reply)
    {
        const CallStatus status = Link().Call(op, request.Take(), m_reply, CallTimeoutMsFromEnvironment());
        if (status != CallStatus::Ok) {
            const DWORD error = status == CallStatus::Timeout ? ERROR_TIMEOUT
                : status == CallStatus::NotConnected          ? ERROR_NOT_CONNECTED
                                                              : ERROR_CONNECTION_ABORTED;
            t_lastError = error;
            g_lastRapiError = HRESULT_FROM_WIN32(error);
            return;
        }
        m_reader.emplace(m_reply);
        if (!m_reader->U32(m_error)) {
            m_error = ERROR_GEN_FAILURE;
            m_linkOk = true;
            t_lastError = m_error;
            m_reader.reset();
            return;
        }
        m_linkOk = true;
        if (m_error != 0)
            t_lastError = m_error;
    }
    bool LinkOk() const { return m_linkOk; }
    DWORD Error() const { return m_linkOk ? m_error : t_lastError; }
    bool Ok() const { return m_linkOk && m_error == 0; }
    PayloadReader& Reader() { return *m_reader; }
    // A reply that is too short for its operation is a device fault.
    bool Malformed()
    {
        t_lastError = ERROR_GEN_FAILURE;
        return false;
    }

private:
    std::vector<std::uint8_t>& m_reply;
    std::optional<PayloadReader> m_reader;
    DWORD m_error = 0;
    bool m_linkOk = false;
};

std::u16string_view Text(LPCWSTR text)
{
    return text ? std::u16string_view(text) : std::u16string_view();
}

HANDLE ToHandle(std::uint32_t h)
{
    return h == kInvalidWireHandle ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(std::uintptr_t { h });
}

bool FromHandle(HANDLE handle, std::uint32_t& out)
{
    const auto value = reinterpret_cast<std::uintptr_t>(handle);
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
    HRESULT Read(void* buffer, ULONG count, ULONG* read) override
    {
        if (!buffer && count)
            return E_POINTER;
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
    std::atomic<ULONG> m_refs { 1 };
    std::vector<std::uint8_t> m_data;
    std::size_t m_pos = 0;
};

} // namespace

extern "C" {

__attribute__((visibility("default"))) HRESULT CeRapiInit()
{
    const int timeout = CallTimeoutMsFromEnvironment();
    const Endpoint endpoint = DeviceEndpointFromEnvironment();
    // A session that is up, to the device asked for, and answering is kept; anything else is
    // replaced by a new one.
    if (Link().IsConnected() && Link().ConnectedTo(endpoint)) {
        std::vector<std::uint8_t> reply;
        if (Link().Call(Op::Ping, {}, reply, timeout) == CallStatus::Ok)
            return S_OK;
    }
    const CallStatus status = Link().Connect(endpoint, timeout, u"librapi");
    if (status == CallStatus::Ok) {
        g_lastRapiError = S_OK;
        return S_OK;
    }
    const DWORD error = status == CallStatus::Timeout ? ERROR_TIMEOUT
        : status == CallStatus::Refused               ? ERROR_NOT_SUPPORTED
                                                      : ERROR_NOT_CONNECTED;
    t_lastError = error;
    g_lastRapiError = HRESULT_FROM_WIN32(error);
    return E_FAIL;
}

__attribute__((visibility("default"))) HRESULT CeRapiUninit()
{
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

__attribute__((visibility("default"))) HRESULT CeRapiInvoke(LPCWSTR pDllPath, LPCWSTR pFunctionName, DWORD cbInput,
    BYTE* pInput, DWORD* pcbOutput, BYTE** ppOutput, IRAPIStream** ppIRAPIStream, DWORD /*dwReserved*/)
{
    if (pcbOutput)
        *pcbOutput = 0;
    if (ppOutput)
        *ppOutput = nullptr;
    if (ppIRAPIStream)
        *ppIRAPIStream = nullptr;
    if (!pDllPath || !pFunctionName || (cbInput && !pInput)) {
        t_lastError = ERROR_INVALID_PARAMETER;
        return E_INVALIDARG;
    }
    const bool streamForm = ppIRAPIStream != nullptr;
    PayloadWriter request;
    request.Str(Text(pDllPath)).Str(Text(pFunctionName)).Bytes({ pInput, cbInput }).U8(streamForm ? 1 : 0);
    Transaction t(Op::Invoke, request);
    if (!t.LinkOk())
        return HRESULT_FROM_WIN32(t.Error());
    std::int32_t result = E_FAIL;
    std::span<const std::uint8_t> output;
    if (!t.Reader().I32(result) || !t.Reader().BytesView(output)) {
        t.Malformed();
        return E_FAIL;
    }
    if (!t.Ok())
        return result < 0 ? result : HRESULT_FROM_WIN32(t.Error());
    if (streamForm) {
        *ppIRAPIStream = new (std::nothrow) ReplyStream({ output.begin(), output.end() });
        if (!*ppIRAPIStream) {
            t_lastError = ERROR_NOT_ENOUGH_MEMORY;
            return E_OUTOFMEMORY;
        }
        return result;
    }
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
    return result;
}

__attribute__((visibility("default"))) HANDLE CeCreateFile(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
    void*, DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE)
{
    PayloadWriter request;
    request.Str(Text(lpFileName))
        .U32(dwDesiredAccess)
        .U32(dwShareMode)
        .U32(dwCreationDisposition)
        .U32(dwFlagsAndAttributes);
    Transaction t(Op::CreateFile, request);
    std::uint32_t handle = kInvalidWireHandle;
    if (!t.Ok())
        return INVALID_HANDLE_VALUE;
    if (!t.Reader().U32(handle)) {
        t.Malformed();
        return INVALID_HANDLE_VALUE;
    }
    return ToHandle(handle);
}

__attribute__((visibility("default"))) BOOL CeDeleteFile(LPCWSTR lpFileName)
{
    PayloadWriter request;
    request.Str(Text(lpFileName));
    Transaction t(Op::DeleteFile, request);
    return t.Ok() ? TRUE : FALSE;
}

__attribute__((visibility("default"))) BOOL CeWriteFile(
    HANDLE hFile, const void* lpBuffer, DWORD nNumberOfBytesToWrite, DWORD* lpNumberOfBytesWritten, void*)
{
    if (lpNumberOfBytesWritten)
        *lpNumberOfBytesWritten = 0;
    std::uint32_t handle = 0;
    if (!FromHandle(hFile, handle))
        return FALSE;
    if (nNumberOfBytesToWrite && !lpBuffer) {
        t_lastError = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    PayloadWriter request;
    request.U32(handle).Bytes({ static_cast<const std::uint8_t*>(lpBuffer), nNumberOfBytesToWrite });
    Transaction t(Op::WriteFile, request);
    std::uint32_t written = 0;
    if (!t.Ok())
        return FALSE;
    if (!t.Reader().U32(written))
        return t.Malformed();
    if (lpNumberOfBytesWritten)
        *lpNumberOfBytesWritten = written;
    return TRUE;
}

__attribute__((visibility("default"))) BOOL CeCloseHandle(HANDLE hObject)
{
    std::uint32_t handle = 0;
    if (!FromHandle(hObject, handle))
        return FALSE;
    PayloadWriter request;
    request.U32(handle);
    Transaction t(Op::CloseHandle, request);
    return t.Ok() ? TRUE : FALSE;
}

__attribute__((visibility("default"))) DWORD CeGetFileAttributes(LPCWSTR lpFileName)
{
    PayloadWriter request;
    request.Str(Text(lpFileName));
    Transaction t(Op::GetFileAttributes, request);
    std::uint32_t attributes = INVALID_FILE_ATTRIBUTES;
    if (!t.Ok())
        return INVALID_FILE_ATTRIBUTES;
    if (!t.Reader().U32(attributes)) {
        t.Malformed();
        return INVALID_FILE_ATTRIBUTES;
    }
    return attributes;
}

__attribute__((visibility("default"))) BOOL CeSetFileAttributes(LPCWSTR lpFileName, DWORD dwFileAttributes)
{
    PayloadWriter request;
    request.Str(Text(lpFileName)).U32(dwFileAttributes);
    Transaction t(Op::SetFileAttributes, request);
    return t.Ok() ? TRUE : FALSE;
}

__attribute__((visibility("default"))) BOOL CeGetVersionEx(CEOSVERSIONINFO* info)
{
    if (!info || info->dwOSVersionInfoSize != sizeof(CEOSVERSIONINFO)) {
        t_lastError = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    PayloadWriter request;
    Transaction t(Op::GetVersion, request);
    if (!t.Ok())
        return FALSE;
    CEOSVERSIONINFO v {};
    v.dwOSVersionInfoSize = sizeof v;
    std::u16string service;
    PayloadReader& r = t.Reader();
    if (!r.U32(v.dwMajorVersion) || !r.U32(v.dwMinorVersion) || !r.U32(v.dwBuildNumber) || !r.U32(v.dwPlatformId)
        || !r.Str(service))
        return t.Malformed();
    const std::size_t n = service.size() < 127 ? service.size() : 127;
    std::memcpy(v.szCSDVersion, service.data(), n * sizeof(WCHAR));
    *info = v;
    return TRUE;
}

__attribute__((visibility("default"))) void CeGetSystemInfo(SYSTEM_INFO* info)
{
    if (!info)
        return;
    PayloadWriter request;
    Transaction t(Op::GetSystemInfo, request);
    SYSTEM_INFO s {};
    std::uint16_t architecture = 0;
    std::uint16_t level = 0;
    std::uint16_t revision = 0;
    std::uint32_t pageSize = 0;
    std::uint32_t processors = 0;
    if (!t.Ok())
        return;
    PayloadReader& r = t.Reader();
    if (!r.U16(architecture) || !r.U16(level) || !r.U16(revision) || !r.U32(pageSize) || !r.U32(processors)) {
        t.Malformed();
        return;
    }
    s.wProcessorArchitecture = architecture;
    s.wProcessorLevel = level;
    s.wProcessorRevision = revision;
    s.dwPageSize = pageSize;
    s.dwAllocationGranularity = 65536;
    s.dwNumberOfProcessors = processors;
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
    PayloadWriter request;
    request.Str(Text(lpApplicationName)).Str(Text(lpCommandLine));
    Transaction t(Op::CreateProcess, request);
    std::uint32_t pid = 0;
    if (!t.Ok())
        return FALSE;
    if (!t.Reader().U32(pid))
        return t.Malformed();
    if (lpProcessInformation)
        *lpProcessInformation = PROCESS_INFORMATION { nullptr, nullptr, pid, pid };
    return TRUE;
}

__attribute__((visibility("default"))) LONG CeRegOpenKeyEx(HKEY hKey, LPCWSTR lpSubKey, DWORD, DWORD, HKEY* phkResult)
{
    if (!phkResult)
        return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    *phkResult = nullptr;
    const auto key = reinterpret_cast<std::uintptr_t>(hKey);
    if (key == 0 || key > kRootMax)
        return static_cast<LONG>(ERROR_INVALID_HANDLE);
    PayloadWriter request;
    request.U32(static_cast<std::uint32_t>(key)).Str(Text(lpSubKey));
    Transaction t(Op::RegOpenKey, request);
    std::uint32_t handle = 0;
    if (!t.Ok())
        return static_cast<LONG>(t.Error());
    if (!t.Reader().U32(handle)) {
        t.Malformed();
        return static_cast<LONG>(ERROR_GEN_FAILURE);
    }
    *phkResult = reinterpret_cast<HKEY>(std::uintptr_t { handle });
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
    const DWORD room = lpData ? *lpcbData : 0;
    PayloadWriter request;
    request.U32(static_cast<std::uint32_t>(key)).Str(Text(lpValueName)).U32(room);
    Transaction t(Op::RegQueryValue, request);
    if (!t.LinkOk())
        return static_cast<LONG>(t.Error());
    const DWORD error = t.Error();
    if (error != ERROR_SUCCESS && error != ERROR_MORE_DATA)
        return static_cast<LONG>(error);
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    std::vector<std::uint8_t> data;
    PayloadReader& r = t.Reader();
    if (!r.U32(type) || !r.U32(size) || !r.Bytes(data) || data.size() > room) {
        t.Malformed();
        return static_cast<LONG>(ERROR_GEN_FAILURE);
    }
    if (lpType)
        *lpType = type;
    if (lpcbData)
        *lpcbData = size;
    if (!lpData)
        return static_cast<LONG>(ERROR_SUCCESS); // a size query
    if (error == ERROR_MORE_DATA)
        return static_cast<LONG>(ERROR_MORE_DATA);
    if (!data.empty())
        std::memcpy(lpData, data.data(), data.size());
    return static_cast<LONG>(ERROR_SUCCESS);
}

__attribute__((visibility("default"))) LONG CeRegCloseKey(HKEY hKey)
{
    const auto key = reinterpret_cast<std::uintptr_t>(hKey);
    if (key >= kRootMin && key <= kRootMax)
        return static_cast<LONG>(ERROR_SUCCESS);
    if (key == 0 || key > 0xFFFFFFFEu)
        return static_cast<LONG>(ERROR_INVALID_HANDLE);
    PayloadWriter request;
    request.U32(static_cast<std::uint32_t>(key));
    Transaction t(Op::RegCloseKey, request);
    return static_cast<LONG>(t.Ok() ? ERROR_SUCCESS : t.Error());
}

} // extern "C"
