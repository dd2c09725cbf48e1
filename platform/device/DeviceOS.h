#pragma once
// The device OS subset that device code (capture module, phone client, setup routines) is
// written against, with the device's own names and shapes. It runs on the emulator: the screen
// is the emulator's framebuffer, files and registry live in the device root, system events,
// the process list and other processes' windows come through the emulator's control socket
// (see DeviceEnvironment.h for how device code finds them).
//
// Errors are Win32 numbers, read with GetLastError. Buffers handed across (DMProcessConfigXML's
// answer) are std::malloc'ed; free them with LocalFree.

#include "RapiStream.h"
#include "WinTypes.h"

#include <netdb.h>

using UINT = std::uint32_t;
using ATOM = std::uint16_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

struct GdDeviceContext;
struct GdGdiObject;
struct GdWindow;
using HDC = GdDeviceContext*;
using HGDIOBJ = GdGdiObject*;
using HBITMAP = GdGdiObject*;
using HWND = GdWindow*;
using HINSTANCE = void*;
using HMENU = void*;

// ---- Screen and drawing ------------------------------------------------------------------
inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr DWORD SRCCOPY = 0x00CC0020;
inline constexpr DWORD BI_RGB = 0;
inline constexpr UINT DIB_RGB_COLORS = 0;

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight; // positive: rows bottom-up
    WORD biPlanes;
    WORD biBitCount; // 24 or 32
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);
struct RGBQUAD {
    BYTE rgbBlue, rgbGreen, rgbRed, rgbReserved;
};
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

int GetSystemMetrics(int index);
HDC GetDC(HWND window); // null: the whole screen
int ReleaseDC(HWND window, HDC dc);
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);
// Only SRCCOPY from the screen (or a memory context) into a memory context with a bitmap.
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop);

// ---- System ------------------------------------------------------------------------------
struct OSVERSIONINFO {
    DWORD dwOSVersionInfoSize; // 276
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
};
BOOL GetVersionEx(OSVERSIONINFO* info);
DWORD GetLastError();
void SetLastError(DWORD error);
void Sleep(DWORD milliseconds);

// ---- Files -------------------------------------------------------------------------------
HANDLE CreateFileW(
    LPCWSTR name, DWORD access, DWORD share, void* security, DWORD disposition, DWORD attributes, HANDLE templateFile);
BOOL ReadFile(HANDLE file, void* buffer, DWORD bytes, DWORD* read, void* overlapped);
BOOL WriteFile(HANDLE file, const void* buffer, DWORD bytes, DWORD* written, void* overlapped);
BOOL CloseHandle(HANDLE object); // files, events, snapshots
BOOL DeleteFileW(LPCWSTR name);
DWORD GetFileAttributesW(LPCWSTR name);
BOOL SetFileAttributesW(LPCWSTR name, DWORD attributes);
BOOL CreateDirectoryW(LPCWSTR name, void* security);

// ---- Registry (the device's own; roots HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, ...) -------
LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, DWORD access, HKEY* result);
LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR className, DWORD options, DWORD access,
    void* security, HKEY* result, DWORD* disposition);
LONG RegQueryValueExW(HKEY key, LPCWSTR name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);
LONG RegSetValueExW(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
LONG RegDeleteValueW(HKEY key, LPCWSTR name);
LONG RegCloseKey(HKEY key);

// ---- Events and system events ------------------------------------------------------------
inline constexpr DWORD WAIT_OBJECT_0 = 0;
inline constexpr DWORD WAIT_TIMEOUT = 258;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
inline constexpr DWORD INFINITE = 0xFFFFFFFFu;
// A named event of this process (same name, same event). Events are not shared between
// processes; system events reach them through CeRunAppAtEvent.
HANDLE CreateEventW(void* security, BOOL manualReset, BOOL initialState, LPCWSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);

// System events; the control channel raises them by these names: NET_DISCONNECTED, SYNC_END.
inline constexpr LONG NOTIFICATION_EVENT_NONE = 0;
inline constexpr LONG NOTIFICATION_EVENT_SYNC_END = 2;
inline constexpr LONG NOTIFICATION_EVENT_NET_DISCONNECT = 7;
// app "\\.\Notifications\NamedEvents\NAME": the event NAME of this process is set whenever
// the system event happens; NOTIFICATION_EVENT_NONE removes the registration.
BOOL CeRunAppAtEvent(LPCWSTR app, LONG event);

// ---- Processes ---------------------------------------------------------------------------
inline constexpr DWORD TH32CS_SNAPPROCESS = 0x2;
struct PROCESSENTRY32W {
    DWORD dwSize;
    DWORD cntUsage;
    DWORD th32ProcessID;
    DWORD th32DefaultHeapID;
    DWORD th32ModuleID;
    DWORD cntThreads;
    DWORD th32ParentProcessID;
    LONG pcPriClassBase;
    DWORD dwFlags;
    WCHAR szExeFile[260];
};
HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD processId);
BOOL Process32FirstW(HANDLE snapshot, PROCESSENTRY32W* entry);
BOOL Process32NextW(HANDLE snapshot, PROCESSENTRY32W* entry);
BOOL CloseToolhelp32Snapshot(HANDLE snapshot);
// Starts the device program imageName (a device path) with the command line (may be null) and
// returns at once; the emulator runs it as it runs programs started from the desktop. Only
// imageName and commandLine are looked at. processInfo (may be null) gets the device process
// id as process and thread id, and no handles. Errors: ERROR_FILE_NOT_FOUND, ERROR_BAD_EXE_FORMAT,
// ERROR_INVALID_PARAMETER (no name), ERROR_NOT_CONNECTED (the emulator does not answer).
BOOL CreateProcessW(LPCWSTR imageName, LPCWSTR commandLine, void* processAttributes, void* threadAttributes,
    BOOL inheritHandles, DWORD creationFlags, LPVOID environment, LPWSTR currentDirectory, void* startupInfo,
    PROCESS_INFORMATION* processInfo);

// ---- Windows and messages ----------------------------------------------------------------
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT CS_VREDRAW = 0x1;
inline constexpr UINT CS_HREDRAW = 0x2;
inline constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);
using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
struct WNDCLASSW {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    void* hIcon;
    void* hCursor;
    void* hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
};
struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
};
ATOM RegisterClassW(const WNDCLASSW* windowClass);
// A window other processes can find (FindWindowW) and post to, while this process runs.
HWND CreateWindowW(LPCWSTR className, LPCWSTR title, DWORD style, int x, int y, int width, int height, HWND parent,
    HMENU menu, HINSTANCE instance, void* param);
BOOL DestroyWindow(HWND window);
// Either name may be null. Finds windows of every device process, and the link's "ReplLog".
HWND FindWindowW(LPCWSTR className, LPCWSTR title);
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
// Waits for a message for this process's windows; FALSE for WM_QUIT.
BOOL GetMessageW(MSG* message, HWND window, UINT first, UINT last);
BOOL TranslateMessage(const MSG* message);
LRESULT DispatchMessageW(const MSG* message);
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// ---- Sockets -----------------------------------------------------------------------------
// Sockets are the host's (BSD); the host name "PPP_PEER" means the desktop partner.
struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
};
int WSAStartup(WORD version, WSADATA* data);
int WSACleanup();
int DeviceGetAddrInfo(const char* host, const char* service, const addrinfo* hints, addrinfo** result);

// ---- Configuration -----------------------------------------------------------------------
// Applies a configuration document. Understood: a "Metabase" characteristic holding a
// characteristic "RAPI\<module path>\*" with parm "rw-access" (remote-call rights for that
// module, see DeviceConfiguration.h); <nocharacteristic type="RAPI\..."> removes them. Other
// characteristics are accepted and ignored. *xmlOut (when given) gets a copy of the document.
HRESULT DMProcessConfigXML(LPCWSTR xmlIn, DWORD flags, LPWSTR* xmlOut);
inline constexpr DWORD CFGFLAG_PROCESS = 0x1;
