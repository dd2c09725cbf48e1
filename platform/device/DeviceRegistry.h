#pragma once
// The device registry: a .reg hive file outside the device root (the emulator names it in
// GLIMMERDRIFT_DEVICE_REGISTRY, DeviceEnvironment.h), shared by the emulator and device
// programs through HiveFile's locking. Keys are full paths that start with the root's name
// ("HKEY_CURRENT_USER\Software\...").

#include "RegHive.h"
#include "WinTypes.h"

#include <QString>

#include <cstdint>

namespace gd::device {

class DeviceRegistry {
public:
    explicit DeviceRegistry(QString hivePath);

    // "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE" for 0x80000000..2, else empty.
    static QString RootName(std::uint32_t root);
    // parent + "\" + sub, with a checked sub key (no empty components); empty when malformed.
    static QString JoinKey(const QString& parent, const QString& sub);

    DWORD KeyExists(const QString& key) const; // 0 or ERROR_FILE_NOT_FOUND
    DWORD QueryValue(const QString& key, const QString& name, desktop::RegValue& out) const;
    DWORD CreateKey(const QString& key);
    DWORD SetValue(const QString& key, const desktop::RegValue& value);
    DWORD DeleteValue(const QString& key, const QString& name);

private:
    QString m_path;
};

// The registry of the device this process runs on, from the environment; without the
// variable, a registry whose hive names nothing (every lookup fails).
DeviceRegistry RegistryFromEnvironment();

} // namespace gd::device
