/*
 * Binds the remote API library's entry points by name into typed slots and forwards each call
 * through them. BindEntryPoints fills the slots in one fixed order and ResetEntryPoints empties
 * them. Each forwarding method tests its slot first, so a call on an unbound or partly bound
 * object returns a fixed fallback instead of calling through a null pointer. BoundEntryPointCount
 * reports how many slots are filled.
 */
#include "RAPIDLL.h"

namespace {

// Resolves one slot; false (and the slot left absent) when the library lacks the name.
template <typename Fn> bool BindSlot(void* address, Fn& slot)
{
    // A null address returns before the assignment, so the slot keeps whatever it held before: on
    // a rebind after an earlier bind, an old address stays unless ResetEntryPoints ran first.
    if (!address)
        return false;
    slot = reinterpret_cast<Fn>(address);
    return true;
}

} // namespace

CRAPIDLL::CRAPIDLL(QString strLibraryName)
    : CDLLWrapper(std::move(strLibraryName))
{
}

// The base destructor performs the one Unload step; the slots end with this object.
CRAPIDLL::~CRAPIDLL() = default;

// Because && short-circuits, names after the first missing one are never looked up. With
// CeWriteFile missing on fresh slots, the seven slots before it are filled, the ten from
// CeWriteFile on stay null, and the result is false. CeSetFileAttributes is in the chain, so a
// library without it fails here and leaves CeCreateProcess and the three registry slots unbound.
bool CRAPIDLL::BindEntryPoints()
{
    // Without a loaded module there is nothing to resolve, so the slots are left as they are and
    // binding reports failure.
    if (!IsLoaded())
        return false;
    // In this order, stopping at the first name the library does not export.
    return BindSlot(GetProcAddress("CeRapiInit"), m_pfnCeRapiInit)
        && BindSlot(GetProcAddress("CeRapiUninit"), m_pfnCeRapiUninit)
        && BindSlot(GetProcAddress("CeRapiGetError"), m_pfnCeRapiGetError)
        && BindSlot(GetProcAddress("CeRapiInvoke"), m_pfnCeRapiInvoke)
        && BindSlot(GetProcAddress("CeGetLastError"), m_pfnCeGetLastError)
        && BindSlot(GetProcAddress("CeCreateFile"), m_pfnCeCreateFile)
        && BindSlot(GetProcAddress("CeDeleteFile"), m_pfnCeDeleteFile)
        && BindSlot(GetProcAddress("CeWriteFile"), m_pfnCeWriteFile)
        && BindSlot(GetProcAddress("CeCloseHandle"), m_pfnCeCloseHandle)
        && BindSlot(GetProcAddress("CeGetFileAttributes"), m_pfnCeGetFileAttributes)
        && BindSlot(GetProcAddress("CeGetVersionEx"), m_pfnCeGetVersionEx)
        && BindSlot(GetProcAddress("CeGetSystemInfo"), m_pfnCeGetSystemInfo)
        && BindSlot(GetProcAddress("CeSetFileAttributes"), m_pfnCeSetFileAttributes)
        && BindSlot(GetProcAddress("CeCreateProcess"), m_pfnCeCreateProcess)
        && BindSlot(GetProcAddress("CeRegOpenKeyEx"), m_pfnCeRegOpenKeyEx)
        && BindSlot(GetProcAddress("CeRegQueryValueEx"), m_pfnCeRegQueryValueEx)
        && BindSlot(GetProcAddress("CeRegCloseKey"), m_pfnCeRegCloseKey);
}

// Empties all seventeen slots, after which every forwarding method takes its fallback and
// BoundEntryPointCount answers 0. A following BindEntryPoints then starts from a clean state
// rather than mixing old and new addresses.
void CRAPIDLL::ResetEntryPoints()
{
    m_pfnCeRapiInit = nullptr;
    m_pfnCeRapiUninit = nullptr;
    m_pfnCeRapiGetError = nullptr;
    m_pfnCeRapiInvoke = nullptr;
    m_pfnCeGetLastError = nullptr;
    m_pfnCeCreateFile = nullptr;
    m_pfnCeDeleteFile = nullptr;
    m_pfnCeWriteFile = nullptr;
    m_pfnCeCloseHandle = nullptr;
    m_pfnCeGetFileAttributes = nullptr;
    m_pfnCeGetVersionEx = nullptr;
    m_pfnCeGetSystemInfo = nullptr;
    m_pfnCeSetFileAttributes = nullptr;
    m_pfnCeCreateProcess = nullptr;
    m_pfnCeRegOpenKeyEx = nullptr;
    m_pfnCeRegQueryValueEx = nullptr;
    m_pfnCeRegCloseKey = nullptr;
}

int CRAPIDLL::BoundEntryPointCount() const
{
    // Listed in the same order as BindEntryPoints, so after a short-circuited bind on fresh slots
    // the count is the position of the first missing name minus one, for example 7 when
    // CeWriteFile is missing.
    const void* entries[] = {
        reinterpret_cast<const void*>(m_pfnCeRapiInit),
        reinterpret_cast<const void*>(m_pfnCeRapiUninit),
        reinterpret_cast<const void*>(m_pfnCeRapiGetError),
        reinterpret_cast<const void*>(m_pfnCeRapiInvoke),
        reinterpret_cast<const void*>(m_pfnCeGetLastError),
        reinterpret_cast<const void*>(m_pfnCeCreateFile),
        reinterpret_cast<const void*>(m_pfnCeDeleteFile),
        reinterpret_cast<const void*>(m_pfnCeWriteFile),
        reinterpret_cast<const void*>(m_pfnCeCloseHandle),
        reinterpret_cast<const void*>(m_pfnCeGetFileAttributes),
        reinterpret_cast<const void*>(m_pfnCeGetVersionEx),
        reinterpret_cast<const void*>(m_pfnCeGetSystemInfo),
        reinterpret_cast<const void*>(m_pfnCeSetFileAttributes),
        reinterpret_cast<const void*>(m_pfnCeCreateProcess),
        reinterpret_cast<const void*>(m_pfnCeRegOpenKeyEx),
        reinterpret_cast<const void*>(m_pfnCeRegQueryValueEx),
        reinterpret_cast<const void*>(m_pfnCeRegCloseKey),
    };
    int count = 0;
    // Each comparison yields a bool, which adds to the int as 0 or 1.
    for (const void* slot : entries)
        count += slot != nullptr;
    return count;
}

HRESULT CRAPIDLL::CeRapiInit()
{
    // E_FAIL is a failing HRESULT, so a caller testing with FAILED or SUCCEEDED treats an absent
    // entry point like a failed start.
    return m_pfnCeRapiInit ? m_pfnCeRapiInit() : E_FAIL;
}

HRESULT CRAPIDLL::CeRapiUninit()
{
    return m_pfnCeRapiUninit ? m_pfnCeRapiUninit() : 0;
}

HRESULT CRAPIDLL::CeRapiGetError()
{
    // With no slot the getter itself answers E_FAIL, so a log line built from it shows that code
    // and not an error reported by the device.
    return m_pfnCeRapiGetError ? m_pfnCeRapiGetError() : E_FAIL;
}

HRESULT CRAPIDLL::CeRapiInvoke(LPCWSTR pDllPath, LPCWSTR pFunctionName, DWORD cbInput, BYTE* pInput, DWORD* pcbOutput,
    BYTE** ppOutput, IRAPIStream** ppIRAPIStream, DWORD dwReserved)
{
    // Returns before anything is forwarded, so *pcbOutput and *ppOutput keep the caller's initial
    // values, such as the 0 and nullptr InstallOnDevice sets before its call.
    if (!m_pfnCeRapiInvoke)
        return E_FAIL;
    return m_pfnCeRapiInvoke(pDllPath, pFunctionName, cbInput, pInput, pcbOutput, ppOutput, ppIRAPIStream, dwReserved);
}

DWORD CRAPIDLL::CeGetLastError()
{
    return m_pfnCeGetLastError ? m_pfnCeGetLastError() : 0;
}

HANDLE CRAPIDLL::CeCreateFile(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, void* lpSecurityAttributes,
    DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE hTemplateFile)
{
    // Returns nullptr without calling anything; the file name and the other arguments are not
    // examined.
    if (!m_pfnCeCreateFile)
        return nullptr;
    return m_pfnCeCreateFile(lpFileName, dwDesiredAccess, dwShareMode, lpSecurityAttributes, dwCreationDisposition,
        dwFlagsAndAttributes, hTemplateFile);
}

BOOL CRAPIDLL::CeDeleteFile(LPCWSTR lpFileName)
{
    return m_pfnCeDeleteFile ? m_pfnCeDeleteFile(lpFileName) : 0;
}

BOOL CRAPIDLL::CeWriteFile(
    HANDLE hFile, const void* lpBuffer, DWORD nNumberOfBytesToWrite, DWORD* lpNumberOfBytesWritten, void* lpOverlapped)
{
    if (!m_pfnCeWriteFile)
        return 0;
    return m_pfnCeWriteFile(hFile, lpBuffer, nNumberOfBytesToWrite, lpNumberOfBytesWritten, lpOverlapped);
}

BOOL CRAPIDLL::CeCloseHandle(HANDLE hObject)
{
    return m_pfnCeCloseHandle ? m_pfnCeCloseHandle(hObject) : 0;
}

DWORD CRAPIDLL::CeGetFileAttributes(LPCWSTR lpFileName)
{
    return m_pfnCeGetFileAttributes ? m_pfnCeGetFileAttributes(lpFileName) : 0;
}

BOOL CRAPIDLL::CeGetVersionEx(CEOSVERSIONINFO* lpVersionInformation)
{
    return m_pfnCeGetVersionEx ? m_pfnCeGetVersionEx(lpVersionInformation) : 0;
}

void CRAPIDLL::CeGetSystemInfo(SYSTEM_INFO* lpSystemInfo)
{
    // A void call has no failure value: with no slot, *lpSystemInfo is left exactly as the caller
    // filled it, so a caller that zeroes it first sees zeros.
    if (m_pfnCeGetSystemInfo)
        m_pfnCeGetSystemInfo(lpSystemInfo);
}

BOOL CRAPIDLL::CeCreateProcess(LPCWSTR lpApplicationName, LPCWSTR lpCommandLine, void* lpProcessAttributes,
    void* lpThreadAttributes, BOOL bInheritHandles, DWORD dwCreationFlags, LPVOID lpEnvironment,
    LPCWSTR lpCurrentDirectory, void* lpStartupInfo, PROCESS_INFORMATION* lpProcessInformation)
{
    // Returns FALSE and leaves *lpProcessInformation as given. On fresh slots, CeCreateProcess
    // being unbound also means the registry slots after it in bind order are unbound.
    if (!m_pfnCeCreateProcess)
        return 0;
    return m_pfnCeCreateProcess(lpApplicationName, lpCommandLine, lpProcessAttributes, lpThreadAttributes,
        bInheritHandles, dwCreationFlags, lpEnvironment, lpCurrentDirectory, lpStartupInfo, lpProcessInformation);
}

LONG CRAPIDLL::CeRegOpenKeyEx(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, DWORD samDesired, HKEY* phkResult)
{
    return m_pfnCeRegOpenKeyEx ? m_pfnCeRegOpenKeyEx(hKey, lpSubKey, ulOptions, samDesired, phkResult) : 0;
}

LONG CRAPIDLL::CeRegQueryValueEx(
    HKEY hKey, LPCWSTR lpValueName, DWORD* lpReserved, DWORD* lpType, BYTE* lpData, DWORD* lpcbData)
{
    if (!m_pfnCeRegQueryValueEx)
        return 0;
    return m_pfnCeRegQueryValueEx(hKey, lpValueName, lpReserved, lpType, lpData, lpcbData);
}

LONG CRAPIDLL::CeRegCloseKey(HKEY hKey)
{
    return m_pfnCeRegCloseKey ? m_pfnCeRegCloseKey(hKey) : 0;
}
