#pragma once
// Remote-call rights of modules on a phone edition device. The device's configuration call
// (DMProcessConfigXML in DeviceOS.h) records a metabase entry "RAPI\<module path>\*" with its
// rw-access as a DWORD value named after the module's lower-case device path under
// kRapiRightsKey of the device registry; the remote API server lets a call through when that
// value has the read bit (1) set.

#include "DeviceRegistry.h"

#include <QString>

namespace gd::device {

inline constexpr const char* kRapiRightsKey = "HKEY_LOCAL_MACHINE\\Security\\Rapi\\Modules";

// "\Windows\PPCCapture.dll" -> "\windows\ppccapture.dll"; empty when the path is not absolute.
QString RapiRightsValueName(const QString& devicePath);
bool ModuleHasRemoteCallRights(const DeviceRegistry& registry, const QString& devicePath);
DWORD SetRemoteCallRights(DeviceRegistry& registry, const QString& devicePath, DWORD rwAccess);
DWORD RemoveRemoteCallRights(DeviceRegistry& registry, const QString& devicePath);

} // namespace gd::device
