#pragma once
// The remote API of librapi.so (loaded at run time as "RAPI.DLL"): the seventeen entry points
// the device link uses, exported with C linkage under these names, and the records they fill.
//
// Which device: GLIMMERDRIFT_DEVICE ("host:port"), else 127.0.0.1:47311 (see WireSocket.h).
// Every call is bounded by GLIMMERDRIFT_DEVICE_TIMEOUT_MS (default 10000 ms, RapiCallTimeoutMs
// below): a frozen or vanished device fails the call, and the session then stays broken until
// the next CeRapiInit. CeRapiUninit never waits for a call in flight on another thread: that
// call fails at once with ERROR_CONNECTION_ABORTED.
//
// Errors: a failing call sets the thread's last device error (Win32 number, CeGetLastError);
// link failures give ERROR_NOT_CONNECTED (no session), ERROR_TIMEOUT or
// ERROR_CONNECTION_ABORTED. CeRapiGetError gives the HRESULT of the last link failure.
//
// CeRapiInvoke: the output buffer of the buffer form is allocated with std::malloc and belongs
// to the caller, who frees it with LocalFree (WinTypes.h) or std::free. The stream of the
// stream form holds everything the device function wrote; the caller reads it and calls
// Release once. Input bytes are passed through unchanged and never freed by the library.

#include "RapiStream.h"
#include "WinTypes.h"

#include <cstdlib>

// The bound of every call in milliseconds: GLIMMERDRIFT_DEVICE_TIMEOUT_MS when it holds 1 to
// 600000, else kDefaultRapiCallTimeoutMs. Read afresh for each call; the library and the
// program's log lines about a call that ran out both take it from here.
inline constexpr int kDefaultRapiCallTimeoutMs = 10000;
inline int RapiCallTimeoutMs()
{
    if (const char* value = std::getenv("GLIMMERDRIFT_DEVICE_TIMEOUT_MS"); value && *value) {
        const long ms = std::strtol(value, nullptr, 10);
        if (ms > 0 && ms <= 600000)
            return static_cast<int>(ms);
    }
    return kDefaultRapiCallTimeoutMs;
}

// The version record: 276 bytes.
struct CEOSVERSIONINFO {
    DWORD dwOSVersionInfoSize; // set to sizeof(CEOSVERSIONINFO) by the caller
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId; // VER_PLATFORM_WIN32_CE
    WCHAR szCSDVersion[128];
};
static_assert(sizeof(CEOSVERSIONINFO) == 276);

inline constexpr WORD PROCESSOR_ARCHITECTURE_INTEL = 0;
inline constexpr WORD PROCESSOR_ARCHITECTURE_MIPS = 1;
inline constexpr WORD PROCESSOR_ARCHITECTURE_SHX = 4;
inline constexpr WORD PROCESSOR_ARCHITECTURE_ARM = 5;

struct SYSTEM_INFO {
    WORD wProcessorArchitecture;
    WORD wReserved;
    DWORD dwPageSize;
    LPVOID lpMinimumApplicationAddress;
    LPVOID lpMaximumApplicationAddress;
    DWORD_PTR dwActiveProcessorMask;
    DWORD dwNumberOfProcessors;
    DWORD dwProcessorType;
    DWORD dwAllocationGranularity;
    WORD wProcessorLevel;
    WORD wProcessorRevision;
};

extern "C" {
HRESULT CeRapiInit();
HRESULT CeRapiUninit();
HRESULT CeRapiGetError();
HRESULT CeRapiInvoke(LPCWSTR pDllPath, LPCWSTR pFunctionName, DWORD cbInput, BYTE* pInput, DWORD* pcbOutput,
    BYTE** ppOutput, IRAPIStream** ppIRAPIStream, DWORD dwReserved);
DWORD CeGetLastError();
HANDLE CeCreateFile(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, void* lpSecurityAttributes,
    DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
BOOL CeDeleteFile(LPCWSTR lpFileName);
BOOL CeWriteFile(
    HANDLE hFile, const void* lpBuffer, DWORD nNumberOfBytesToWrite, DWORD* lpNumberOfBytesWritten, void* lpOverlapped);
BOOL CeCloseHandle(HANDLE hObject);
DWORD CeGetFileAttributes(LPCWSTR lpFileName);
BOOL CeGetVersionEx(CEOSVERSIONINFO* lpVersionInformation);
void CeGetSystemInfo(SYSTEM_INFO* lpSystemInfo);
BOOL CeSetFileAttributes(LPCWSTR lpFileName, DWORD dwFileAttributes);
BOOL CeCreateProcess(LPCWSTR lpApplicationName, LPCWSTR lpCommandLine, void* lpProcessAttributes,
    void* lpThreadAttributes, BOOL bInheritHandles, DWORD dwCreationFlags, LPVOID lpEnvironment,
    LPCWSTR lpCurrentDirectory, void* lpStartupInfo, PROCESS_INFORMATION* lpProcessInformation);
LONG CeRegOpenKeyEx(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, DWORD samDesired, HKEY* phkResult);
LONG CeRegQueryValueEx(HKEY hKey, LPCWSTR lpValueName, DWORD* lpReserved, DWORD* lpType, BYTE* lpData, DWORD* lpcbData);
LONG CeRegCloseKey(HKEY hKey);
}

// The same shapes as pointer types, for binding at run time.
using PFN_CeRapiInit = decltype(&CeRapiInit);
using PFN_CeRapiUninit = decltype(&CeRapiUninit);
using PFN_CeRapiGetError = decltype(&CeRapiGetError);
using PFN_CeRapiInvoke = decltype(&CeRapiInvoke);
using PFN_CeGetLastError = decltype(&CeGetLastError);
using PFN_CeCreateFile = decltype(&CeCreateFile);
using PFN_CeDeleteFile = decltype(&CeDeleteFile);
using PFN_CeWriteFile = decltype(&CeWriteFile);
using PFN_CeCloseHandle = decltype(&CeCloseHandle);
using PFN_CeGetFileAttributes = decltype(&CeGetFileAttributes);
using PFN_CeGetVersionEx = decltype(&CeGetVersionEx);
using PFN_CeGetSystemInfo = decltype(&CeGetSystemInfo);
using PFN_CeSetFileAttributes = decltype(&CeSetFileAttributes);
using PFN_CeCreateProcess = decltype(&CeCreateProcess);
using PFN_CeRegOpenKeyEx = decltype(&CeRegOpenKeyEx);
using PFN_CeRegQueryValueEx = decltype(&CeRegQueryValueEx);
using PFN_CeRegCloseKey = decltype(&CeRegCloseKey);
