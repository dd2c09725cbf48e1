/*
 * Keeps the device registry in one hive file and loads it anew through HiveFile on every call, so
 * reads see changes made by the emulator or other device programs, and only the path is kept
 * between calls. Changes happen inside the callback that HiveFile::Update hands the loaded hive
 * to. RootName and JoinKey build the full key paths the hive is addressed by. Results are Win32
 * numbers: ERROR_GEN_FAILURE when the hive cannot be loaded or updated, ERROR_FILE_NOT_FOUND for a
 * missing key or value.
 */
#include "DeviceRegistry.h"

#include "DeviceEnvironment.h"
#include "HiveFile.h"

#include <cstdlib>

namespace gd::device {

namespace {

// Any nonzero result becomes ERROR_GEN_FAILURE, so the particular errno is lost.
DWORD FromErrno(int error)
{
    return error == 0 ? ERROR_SUCCESS : ERROR_GEN_FAILURE;
}

} // namespace

DeviceRegistry::DeviceRegistry(QString hivePath)
    : m_path(std::move(hivePath))
{
}

QString DeviceRegistry::RootName(std::uint32_t root)
{
    switch (root) {
    case 0x80000000u:
        return QStringLiteral("HKEY_CLASSES_ROOT");
    case 0x80000001u:
        return QStringLiteral("HKEY_CURRENT_USER");
    case 0x80000002u:
        return QStringLiteral("HKEY_LOCAL_MACHINE");
    default:
        return {};
    }
}

// Leading and trailing backslashes are trimmed first: parent "HKEY_CURRENT_USER" with sub
// "\Software\App\" gives "HKEY_CURRENT_USER\Software\App". An empty sub gives parent itself. A
// doubled backslash or more than 1020 characters gives empty.
QString DeviceRegistry::JoinKey(const QString& parent, const QString& sub)
{
    QString s = sub;
    while (s.startsWith('\\'))
        s.remove(0, 1);
    while (s.endsWith('\\'))
        s.chop(1);
    if (s.isEmpty())
        return parent;
    if (s.contains(QStringLiteral("\\\\")) || s.size() > qsizetype { 255 } * 4)
        return {};
    return parent + '\\' + s;
}

DWORD DeviceRegistry::KeyExists(const QString& key) const
{
    desktop::RegHive hive;
    if (desktop::HiveFile(m_path).Load(hive) != 0)
        return ERROR_GEN_FAILURE;
    return hive.KeyExists(key) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

DWORD DeviceRegistry::QueryValue(const QString& key, const QString& name, desktop::RegValue& out) const
{
    desktop::RegHive hive;
    if (desktop::HiveFile(m_path).Load(hive) != 0)
        return ERROR_GEN_FAILURE;
    const desktop::RegValue* value = hive.Value(key, name);
    if (!value)
        return ERROR_FILE_NOT_FOUND;
    out = *value;
    return ERROR_SUCCESS;
}

DWORD DeviceRegistry::CreateKey(const QString& key)
{
    return FromErrno(desktop::HiveFile(m_path).Update([&](desktop::RegHive& hive) { hive.CreateKey(key); }));
}

DWORD DeviceRegistry::SetValue(const QString& key, const desktop::RegValue& value)
{
    return FromErrno(desktop::HiveFile(m_path).Update([&](desktop::RegHive& hive) { hive.SetValue(key, value); }));
}

DWORD DeviceRegistry::DeleteValue(const QString& key, const QString& name)
{
    // Found is taken before the delete, so deleting a missing value reports ERROR_FILE_NOT_FOUND
    // even though the update itself succeeded.
    bool found = false;
    const int rc = desktop::HiveFile(m_path).Update([&](desktop::RegHive& hive) {
        found = hive.Value(key, name) != nullptr;
        hive.DeleteValue(key, name);
    });
    return rc != 0 ? ERROR_GEN_FAILURE : found ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

DeviceRegistry RegistryFromEnvironment()
{
    // Without the variable, the path names no hive file, so every load fails instead of some
    // default registry being used.
    const char* hive = std::getenv(kEnvRegistry);
    return DeviceRegistry(QString::fromLocal8Bit(hive && *hive ? hive : "/nonexistent/registry.reg"));
}

} // namespace gd::device
