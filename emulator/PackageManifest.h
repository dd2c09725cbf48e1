#pragma once
// The manifest of an install package, "_setup.gdm", that the device's installer follows
// (resources/CabPackage.cmake describes it): one entry a line, fields separated by a tab,
//   app <name> | file <name in the cabinet> <device folder> [keep-newer] |
//   setup <name in the cabinet> | shortcut <device path of the .lnk> <device path of its target>
// The text is UTF-8; carriage returns are dropped, blank lines and lines starting with '#'
// are skipped. It comes from the package, so from outside.

#include <QByteArray>
#include <QStringList>

#include <vector>

namespace gd::emu {

inline constexpr const char* kManifestName = "_setup.gdm";

struct ManifestEntry {
    QStringList fields; // the verb, then its fields
};

// The entries of the manifest, in order. False when any line is not one of the entries above,
// or a name in the cabinet is not a plain relative path (a part, between '/' or '\\', empty,
// "." or ".."), which could name a file outside the unpacked cabinet: then nothing of the
// package is to be used, and entries is empty.
bool ParseManifest(const QByteArray& text, std::vector<ManifestEntry>& entries);

} // namespace gd::emu
