/*
 * Reads, sets and removes a module's remote-call rights value in the device registry, named by the
 * module's lower-cased absolute device path.
 */
#include "DeviceConfiguration.h"

namespace gd::device {

QString RapiRightsValueName(const QString& devicePath)
{
    QString path = devicePath.trimmed();
    // A relative path gets an empty name, which each caller below turns into false or
    // ERROR_INVALID_PARAMETER.
    if (!path.startsWith('\\'))
        return {};
    return path.toLower();
}

bool ModuleHasRemoteCallRights(const DeviceRegistry& registry, const QString& devicePath)
{
    const QString name = RapiRightsValueName(devicePath);
    desktop::RegValue value;
    if (name.isEmpty() || registry.QueryValue(QString::fromLatin1(kRapiRightsKey), name, value) != 0)
        return false;
    // Anything but a 4-byte DWORD counts as no rights; only the read bit of the first stored byte
    // is tested.
    if (value.type != desktop::kRegDword || value.data.size() != 4)
        return false;
    const auto access = static_cast<std::uint8_t>(value.data[0]);
    return (access & 1) != 0;
}

DWORD SetRemoteCallRights(DeviceRegistry& registry, const QString& devicePath, DWORD rwAccess)
{
    const QString name = RapiRightsValueName(devicePath);
    if (name.isEmpty())
        return ERROR_INVALID_PARAMETER;
    return registry.SetValue(QString::fromLatin1(kRapiRightsKey), desktop::RegValue::FromDword(name, rwAccess));
}

DWORD RemoveRemoteCallRights(DeviceRegistry& registry, const QString& devicePath)
{
    const QString name = RapiRightsValueName(devicePath);
    if (name.isEmpty())
        return ERROR_INVALID_PARAMETER;
    return registry.DeleteValue(QString::fromLatin1(kRapiRightsKey), name);
}

} // namespace gd::device
