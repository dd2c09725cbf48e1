#pragma once
// The modules (program and shared libraries) loaded into this process, and their versions.

#include "VersionNote.h"

#include <QString>

#include <functional>
#include <optional>

namespace gd::desktop {

// Calls visit(fullPath) once per loaded module that has a file, the program first; stops
// when visit returns false. Modules without a file (the kernel's vDSO) are skipped.
void EnumerateLoadedModules(const std::function<bool(const QString& fullPath)>& visit);

// The product version of a module file: our own version note when it carries one, else the
// digits of its real file name after ".so." (libQt6Core.so.6.4.2 gives 6.4.2.0). Nothing
// for a file with neither.
std::optional<FourPartVersion> ModuleProductVersion(const QString& path);

} // namespace gd::desktop
