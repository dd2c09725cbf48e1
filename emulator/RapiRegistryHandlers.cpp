// Reading the device registry: keys by a root or a key the link opened.

#include "DeviceRegistry.h"
#include "RapiHandlers.h"

namespace gd::emu {

using namespace activesync;

namespace {

// The registry path a key number stands for: a root key, else a key this link has open. Empty
// for anything else.
QString KeyPath(const RapiSession& session, std::uint32_t key)
{
    const QString root = device::DeviceRegistry::RootName(key);
    if (!root.isEmpty())
        return root;
    const auto it = session.keys.find(key);
    return it == session.keys.end() ? QString() : it->second;
}

} // namespace

void ServeRegOpenKey(
    const RapiDevice& device, RapiSession& session, const RegOpenKeyRequest& request, RapiAnswer& answer)
{
    if (!session.HandleLeft())
        return answer.Put(RegOpenKeyReply { ERROR_TOO_MANY_OPEN_FILES });
    const QString parent = KeyPath(session, request.parent);
    if (parent.isEmpty())
        return answer.Put(RegOpenKeyReply { ERROR_INVALID_HANDLE });
    const QString key = device::DeviceRegistry::JoinKey(parent, QString::fromStdU16String(request.subKey));
    const device::DeviceRegistry registry(device.state.RegistryPath());
    const DWORD error = key.isEmpty() ? ERROR_INVALID_PARAMETER : registry.KeyExists(key);
    if (error != 0)
        return answer.Put(RegOpenKeyReply { error });
    const std::uint32_t handle = session.nextHandle++;
    session.keys[handle] = key;
    answer.Put(RegOpenKeyReply { .key = handle });
}

void ServeRegQueryValue(
    const RapiDevice& device, RapiSession& session, const RegQueryValueRequest& request, RapiAnswer& answer)
{
    const QString key = KeyPath(session, request.key);
    if (key.isEmpty())
        return answer.Put(RegQueryValueReply { ERROR_INVALID_HANDLE });
    desktop::RegValue value;
    const DWORD error = device::DeviceRegistry(device.state.RegistryPath())
                            .QueryValue(key, QString::fromStdU16String(request.name), value);
    if (error != 0)
        return answer.Put(RegQueryValueReply { error });
    const auto size = static_cast<std::uint32_t>(value.data.size());
    if (size > request.room)
        return answer.Put(RegQueryValueReply { .error = ERROR_MORE_DATA, .type = value.type, .size = size });
    answer.Put(RegQueryValueReply { .type = value.type,
        .size = size,
        .data = { reinterpret_cast<const std::uint8_t*>(value.data.constData()), size } });
}

void ServeRegCloseKey(const RapiDevice&, RapiSession& session, const RegCloseKeyRequest& request, RapiAnswer& answer)
{
    answer.Put(RegCloseKeyReply { session.keys.erase(request.key) == 1 ? 0 : ERROR_INVALID_HANDLE });
}

} // namespace gd::emu
