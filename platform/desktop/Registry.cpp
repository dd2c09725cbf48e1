/*
 * Maps the two roots onto hive files and turns relative key paths into full ones. Reads load the
 * hive afresh on every call, writes go through HiveFile::Update, and only the current user's hive
 * may be written.
 */
#include "Registry.h"

#include "Folders.h"
#include "HiveFile.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>

namespace gd::desktop {
namespace {

QString RootName(RegRoot root)
{
    return root == RegRoot::CurrentUser ? QStringLiteral("HKEY_CURRENT_USER") : QStringLiteral("HKEY_LOCAL_MACHINE");
}

QString FullKey(RegRoot root, const QString& keyPath)
{
    // An empty key path names the root itself, so the root's default value is reached with an
    // empty path and name.
    return keyPath.isEmpty() ? RootName(root) : RootName(root) + '\\' + keyPath;
}

int UpdateUserHive(RegRoot root, const std::function<void(RegHive&)>& change)
{
    // Refused before any file is touched, so the machine hive is never locked or rewritten from
    // here.
    if (root != RegRoot::CurrentUser)
        return EACCES;
    return HiveFile(HivePath(root)).Update(change);
}

} // namespace

QString HivePath(RegRoot root)
{
    const char* fileName = root == RegRoot::CurrentUser ? "user.reg" : "system.reg";
    if (const char* dir = std::getenv("GLIMMERDRIFT_REGISTRY"); dir && *dir)
        return QDir(QString::fromLocal8Bit(dir)).filePath(fileName);
    if (root == RegRoot::CurrentUser) {
        QString config = QString::fromLocal8Bit(std::getenv("XDG_CONFIG_HOME"));
        if (config.isEmpty())
            config = QDir::homePath() + "/.config";
        return config + "/glimmerdrift/user.reg";
    }
    // A program in /opt/gd/bin reads /opt/gd/etc/glimmerdrift/system.reg.
    return QFileInfo(ProgramFolder()).dir().absolutePath() + "/etc/glimmerdrift/system.reg";
}

std::optional<RegValue> RegQueryValue(RegRoot root, const QString& keyPath, const QString& valueName)
{
    RegHive hive;
    // Any load error, a hive that does not parse included, reads as a missing value; a missing
    // file is an empty hive and gives the same result.
    if (HiveFile(HivePath(root)).Load(hive) != 0)
        return std::nullopt;
    const RegValue* v = hive.Value(FullKey(root, keyPath), valueName);
    return v ? std::optional<RegValue>(*v) : std::nullopt;
}

bool RegKeyExists(RegRoot root, const QString& keyPath)
{
    RegHive hive;
    return HiveFile(HivePath(root)).Load(hive) == 0 && hive.KeyExists(FullKey(root, keyPath));
}

int RegSetValue(RegRoot root, const QString& keyPath, const RegValue& value)
{
    // The change runs inside Update on the content read under the lock, so values that another
    // process wrote in the meantime are kept.
    return UpdateUserHive(root, [&](RegHive& h) { h.SetValue(FullKey(root, keyPath), value); });
}

int RegDeleteValue(RegRoot root, const QString& keyPath, const QString& valueName)
{
    return UpdateUserHive(root, [&](RegHive& h) { h.DeleteValue(FullKey(root, keyPath), valueName); });
}

} // namespace gd::desktop
