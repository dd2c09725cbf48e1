#pragma once
// The remote API library, bound at run time: seventeen entry points resolved in a fixed order,
// each offered as a method that answers its absent value when the library lacks it (E_FAIL for
// CeRapiInit, CeRapiGetError and CeRapiInvoke; zero for the others; nothing for
// CeGetSystemInfo). CeSetFileAttributes is bound but has no method.

#include "DLLWrapper.h"
#include "Rapi.h"

class CRAPIDLL : public CDLLWrapper {
public:
    // The library name is "RAPI.DLL"; tests pass the path of a library of their own.
    explicit CRAPIDLL(QString strLibraryName = QStringLiteral("RAPI.DLL"));
    ~CRAPIDLL() override;

    HRESULT CeRapiInit();
    HRESULT CeRapiUninit();
    HRESULT CeRapiGetError();
    HRESULT CeRapiInvoke(LPCWSTR pDllPath, LPCWSTR pFunctionName, DWORD cbInput, BYTE* pInput, DWORD* pcbOutput,
        BYTE** ppOutput, IRAPIStream** ppIRAPIStream, DWORD dwReserved);
    DWORD CeGetLastError();
    HANDLE CeCreateFile(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, void* lpSecurityAttributes,
        DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
    BOOL CeDeleteFile(LPCWSTR lpFileName);
    BOOL CeWriteFile(HANDLE hFile, const void* lpBuffer, DWORD nNumberOfBytesToWrite, DWORD* lpNumberOfBytesWritten,
        void* lpOverlapped);
    BOOL CeCloseHandle(HANDLE hObject);
    DWORD CeGetFileAttributes(LPCWSTR lpFileName);
    BOOL CeGetVersionEx(CEOSVERSIONINFO* lpVersionInformation);
    void CeGetSystemInfo(SYSTEM_INFO* lpSystemInfo);
    BOOL CeCreateProcess(LPCWSTR lpApplicationName, LPCWSTR lpCommandLine, void* lpProcessAttributes,
        void* lpThreadAttributes, BOOL bInheritHandles, DWORD dwCreationFlags, LPVOID lpEnvironment,
        LPCWSTR lpCurrentDirectory, void* lpStartupInfo, PROCESS_INFORMATION* lpProcessInformation);
    LONG CeRegOpenKeyEx(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, DWORD samDesired, HKEY* phkResult);
    LONG CeRegQueryValueEx(
        HKEY hKey, LPCWSTR lpValueName, DWORD* lpReserved, DWORD* lpType, BYTE* lpData, DWORD* lpcbData);
    LONG CeRegCloseKey(HKEY hKey);

    // How many of the seventeen slots hold an address (for diagnostics and tests).
    int BoundEntryPointCount() const;

protected:
    bool BindEntryPoints() override;
    void ResetEntryPoints() override;

private:
    PFN_CeRapiInit m_pfnCeRapiInit = nullptr;
    PFN_CeRapiUninit m_pfnCeRapiUninit = nullptr;
    PFN_CeRapiGetError m_pfnCeRapiGetError = nullptr;
    PFN_CeRapiInvoke m_pfnCeRapiInvoke = nullptr;
    PFN_CeGetLastError m_pfnCeGetLastError = nullptr;
    PFN_CeCreateFile m_pfnCeCreateFile = nullptr;
    PFN_CeDeleteFile m_pfnCeDeleteFile = nullptr;
    PFN_CeWriteFile m_pfnCeWriteFile = nullptr;
    PFN_CeCloseHandle m_pfnCeCloseHandle = nullptr;
    PFN_CeGetFileAttributes m_pfnCeGetFileAttributes = nullptr;
    PFN_CeGetVersionEx m_pfnCeGetVersionEx = nullptr;
    PFN_CeGetSystemInfo m_pfnCeGetSystemInfo = nullptr;
    PFN_CeSetFileAttributes m_pfnCeSetFileAttributes = nullptr;
    PFN_CeCreateProcess m_pfnCeCreateProcess = nullptr;
    PFN_CeRegOpenKeyEx m_pfnCeRegOpenKeyEx = nullptr;
    PFN_CeRegQueryValueEx m_pfnCeRegQueryValueEx = nullptr;
    PFN_CeRegCloseKey m_pfnCeRegCloseKey = nullptr;
};
