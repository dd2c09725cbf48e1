#pragma once
// Putting a cabinet on the connected device and starting the device's installer on it, through
// the remote API (Rapi.h). Every remote call is bounded by the library's deadline
// (GLIMMERDRIFT_DEVICE_TIMEOUT_MS).

#include <QString>

namespace gd::appmgr {

// Where cabinets go on the device: its temporary folder.
inline constexpr char16_t kDeviceFolder[] = u"\\Temp\\";
inline constexpr char16_t kInstaller[] = u"\\Windows\\wceload.exe";

enum class InstallStep {
    Started, // the installer runs on the device
    NoDevice, // no device answered
    UploadFailed, // the cabinet did not reach the device
    InstallerNotStarted, // the installer did not start
};

// Copies the local cabinet to the device's temporary folder under its own name and starts the
// installer with "<device path> /silent" (the path quoted when it holds a space). The link is
// closed again on every way out. error says what failed.
InstallStep InstallOnDevice(const QString& localCabinet, QString& error);

} // namespace gd::appmgr
