#include "ComLite.h"

#include "DynamicLibrary.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// The connection manager's class (see platform/activesync/DccMan.h) is the one class the
// program creates; its server is the device-link service's library.
constexpr CLSID kClsidDccMan = { 0x499C0C20, 0xA766, 0x11CF, { 0x80, 0x11, 0x00, 0xA0, 0xC9, 0x0A, 0x8F, 0x78 } };

struct ServerTable {
    std::mutex mutex;
    std::vector<std::pair<CLSID, QString>> entries { { kClsidDccMan, QStringLiteral("DCCMAN.DLL") } };
    std::map<QString, std::unique_ptr<gd::desktop::DynamicLibrary>> loaded;
};

ServerTable& Table()
{
    static ServerTable* table = new ServerTable; // never unloaded: live objects need their code
    return *table;
}

struct ThreadCom {
    int count = 0;
    DWORD model = 0;
};
thread_local ThreadCom t_com;

using CreateFn = HRESULT (*)(const GUID&, const GUID&, void**);

} // namespace

HRESULT CoInitializeEx(void* /*reserved*/, DWORD model)
{
    if (t_com.count > 0) {
        if (t_com.model != model)
            return RPC_E_CHANGED_MODE;
        ++t_com.count;
        return S_FALSE;
    }
    t_com.model = model;
    t_com.count = 1;
    return S_OK;
}

void CoUninitialize()
{
    if (t_com.count > 0)
        --t_com.count;
}

HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, DWORD context, const IID& iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (outer)
        return CLASS_E_CLASSNOTAVAILABLE;
    if (!(context & CLSCTX_INPROC_SERVER))
        return REGDB_E_CLASSNOTREG;

    ServerTable& table = Table();
    std::lock_guard lock(table.mutex);
    QString libraryName;
    for (const auto& [id, name] : table.entries)
        if (id == clsid)
            libraryName = name;
    if (libraryName.isEmpty())
        return REGDB_E_CLASSNOTREG;

    auto& library = table.loaded[libraryName];
    if (!library) {
        auto candidate = std::make_unique<gd::desktop::DynamicLibrary>();
        if (candidate->Load(libraryName) != 0)
            return CO_E_DLLNOTFOUND;
        library = std::move(candidate);
    }
    auto create = reinterpret_cast<CreateFn>(library->Symbol("GdComCreateInstance"));
    if (!create)
        return CO_E_ERRORINDLL;
    return create(clsid, iid, object);
}

namespace gd::desktop {

void ComRegisterInprocServer(const CLSID& clsid, const QString& libraryName)
{
    ServerTable& table = Table();
    std::lock_guard lock(table.mutex);
    for (auto& [id, name] : table.entries) {
        if (id == clsid) {
            name = libraryName;
            return;
        }
    }
    table.entries.emplace_back(clsid, libraryName);
}

} // namespace gd::desktop
