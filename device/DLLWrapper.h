#pragma once
// A library loaded at run time by name, counted: the first Load loads and binds, later Loads
// only count, and the Unload that brings the count back to zero frees the library and resets
// what the derived class bound.

#include "DynamicLibrary.h"

#include <QString>

#include <cstdint>

class CDLLWrapper {
public:
    explicit CDLLWrapper(QString strLibraryName);
    virtual ~CDLLWrapper();
    CDLLWrapper(const CDLLWrapper&) = delete;
    CDLLWrapper& operator=(const CDLLWrapper&) = delete;

    // True when the library is loaded and every entry point was bound. A library that loads
    // but lacks an entry point stays loaded and counted; the caller treats false as failure.
    bool Load();
    void Unload();

    bool IsLoaded() const { return m_bLoaded; }
    std::int32_t GetRefCount() const { return m_nRefCount; }
    const QString& GetLibraryName() const { return m_strLibraryName; }

protected:
    virtual bool BindEntryPoints() = 0;
    virtual void ResetEntryPoints() { }
    void* GetProcAddress(const char* szName) const { return m_library.Symbol(szName); }

private:
    gd::desktop::DynamicLibrary m_library; // the module handle
    bool m_bLoaded = false;
    QString m_strLibraryName;
    std::int32_t m_nRefCount = 0;
};
