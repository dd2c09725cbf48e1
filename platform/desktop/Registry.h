#pragma once
// The desktop registry: the current user's hive (read and written) and the machine hive
// (read only), each a .reg file (see HiveFile).
//
// Where they live: $GLIMMERDRIFT_REGISTRY/user.reg and system.reg when that variable is set;
// otherwise $XDG_CONFIG_HOME/glimmerdrift/user.reg (default ~/.config) and
// <prefix>/etc/glimmerdrift/system.reg, the prefix being the parent of the program folder.
// Key paths here are relative to the hive ("Software\ZELT\Glimmerdrift2").

#include "RegHive.h"

#include <QString>

#include <optional>

namespace gd::desktop {

enum class RegRoot { CurrentUser, LocalMachine };

QString HivePath(RegRoot root);

// The value, or nothing when the hive, the key or the value is missing or unreadable.
std::optional<RegValue> RegQueryValue(RegRoot root, const QString& keyPath, const QString& valueName);
bool RegKeyExists(RegRoot root, const QString& keyPath);

// Writers return 0 or an errno value. The machine hive is read only (EACCES).
int RegSetValue(RegRoot root, const QString& keyPath, const RegValue& value);
int RegDeleteValue(RegRoot root, const QString& keyPath, const QString& valueName);

} // namespace gd::desktop
