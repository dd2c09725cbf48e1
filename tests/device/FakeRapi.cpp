// A stand-in remote API library with recognisable answers. Built three times: complete,
// without CeRegCloseKey (GD_OMIT_REGCLOSEKEY) and without CeCreateFile (GD_OMIT_CREATEFILE).

#include "Rapi.h"

// Exported with C linkage and default visibility, so each function can be found by its unmangled
// name even when the library is built with hidden visibility.
#define GD_EXPORT extern "C" __attribute__((visibility("default")))

// Each export answers with its own fixed number, 11 through 27 in file order, so the value alone
// shows which function was reached.
GD_EXPORT HRESULT CeRapiInit()
{
    return 11;
}
GD_EXPORT HRESULT CeRapiUninit()
{
    return 12;
}
GD_EXPORT HRESULT CeRapiGetError()
{
    return 13;
}
GD_EXPORT HRESULT CeRapiInvoke(LPCWSTR, LPCWSTR, DWORD, BYTE*, DWORD*, BYTE**, IRAPIStream**, DWORD)
{
    return 14;
}
GD_EXPORT DWORD CeGetLastError()
{
    return 15;
}
#ifndef GD_OMIT_CREATEFILE
// Casts the integer 16 through uintptr_t to get a non-null, pointer-sized handle.
GD_EXPORT HANDLE CeCreateFile(LPCWSTR, DWORD, DWORD, void*, DWORD, DWORD, HANDLE)
{
    return reinterpret_cast<HANDLE>(std::uintptr_t { 16 });
}
#endif
GD_EXPORT BOOL CeDeleteFile(LPCWSTR)
{
    return 17;
}
GD_EXPORT BOOL CeWriteFile(HANDLE, const void*, DWORD, DWORD*, void*)
{
    return 18;
}
GD_EXPORT BOOL CeCloseHandle(HANDLE)
{
    return 19;
}
GD_EXPORT DWORD CeGetFileAttributes(LPCWSTR)
{
    return 20;
}
GD_EXPORT BOOL CeGetVersionEx(CEOSVERSIONINFO*)
{
    return 21;
}
// With no return value, the number 22 goes into the caller's wProcessorLevel; info must not be
// null, and all other fields are left untouched.
GD_EXPORT void CeGetSystemInfo(SYSTEM_INFO* info)
{
    info->wProcessorLevel = 22;
}
GD_EXPORT BOOL CeSetFileAttributes(LPCWSTR, DWORD)
{
    return 23;
}
GD_EXPORT BOOL CeCreateProcess(
    LPCWSTR, LPCWSTR, void*, void*, BOOL, DWORD, LPVOID, LPCWSTR, void*, PROCESS_INFORMATION*)
{
    return 24;
}
GD_EXPORT LONG CeRegOpenKeyEx(HKEY, LPCWSTR, DWORD, DWORD, HKEY*)
{
    return 25;
}
GD_EXPORT LONG CeRegQueryValueEx(HKEY, LPCWSTR, DWORD*, DWORD*, BYTE*, DWORD*)
{
    return 26;
}
#ifndef GD_OMIT_REGCLOSEKEY
GD_EXPORT LONG CeRegCloseKey(HKEY)
{
    return 27;
}
#endif
