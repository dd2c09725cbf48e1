#include "DLLWrapper.h"

CDLLWrapper::CDLLWrapper(QString strLibraryName)
    : m_strLibraryName(std::move(strLibraryName))
{
}

CDLLWrapper::~CDLLWrapper()
{
    // One step only, as the destructor of a derived class has already run: ResetEntryPoints
    // here reaches the base version, and the derived slots die with the object anyway.
    if (m_bLoaded)
        Unload();
}

bool CDLLWrapper::Load()
{
    if (m_nRefCount > 0) {
        ++m_nRefCount;
        return true;
    }
    if (m_library.Load(m_strLibraryName) != 0)
        return false;
    m_nRefCount = 1;
    m_bLoaded = true;
    return BindEntryPoints();
}

void CDLLWrapper::Unload()
{
    const std::int32_t nWas = m_nRefCount--;
    if (nWas == 1 && m_library.IsLoaded()) {
        m_library.Unload();
        m_bLoaded = false;
        ResetEntryPoints();
    }
}
