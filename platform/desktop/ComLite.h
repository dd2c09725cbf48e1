#pragma once
// COM-lite: just enough of the component object model for the device link.
//
// GUIDs, an IUnknown-shaped base and CoCreateInstance. A class id is served by an in-process
// server: a shared library found through a small table (class id -> library name, mapped like
// every run-time library, see DynamicLibrary) and loaded on first use. The library exports
//
//     extern "C" HRESULT GdComCreateInstance(const GUID& clsid, const GUID& iid, void** object);
//
// and stays loaded until the process ends, as objects it made may still be alive.
// Interfaces are plain C++ abstract classes; their virtual methods come in declaration order,
// IUnknown's three first. Objects are deleted only by their own Release.

#include "WinTypes.h"

#include <QString>

#include <array>
#include <cstdint>

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::array<std::uint8_t, 8> Data4;
    bool operator==(const GUID&) const = default;
};
using IID = GUID;
using CLSID = GUID;

inline constexpr GUID IID_IUnknown = { 0x00000000, 0x0000, 0x0000, { 0xC0, 0, 0, 0, 0, 0, 0, 0x46 } };

inline constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
inline constexpr HRESULT CO_E_DLLNOTFOUND = static_cast<HRESULT>(0x800401F8u);
inline constexpr HRESULT CO_E_ERRORINDLL = static_cast<HRESULT>(0x800401F9u);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
inline constexpr HRESULT RPC_E_CHANGED_MODE = static_cast<HRESULT>(0x80010106u);

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
inline constexpr DWORD COINIT_MULTITHREADED = 0x0;

class IUnknown {
public:
    virtual HRESULT QueryInterface(const IID& iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default; // objects end through Release
};

// Per-thread start and end of COM use. Apartments are not modelled beyond this: the first
// call on a thread fixes its model, a later call with the other model gives RPC_E_CHANGED_MODE,
// a repeated call S_FALSE, as callers expect.
HRESULT CoInitializeEx(void* reserved, DWORD model);
void CoUninitialize();

// Only CLSCTX_INPROC_SERVER is served. No outer object (aggregation is not supported).
HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, DWORD context, const IID& iid, void** object);

namespace gd::desktop {
// Adds or replaces a table entry: class id -> library name (Windows-style or a path).
void ComRegisterInprocServer(const CLSID& clsid, const QString& libraryName);
} // namespace gd::desktop
