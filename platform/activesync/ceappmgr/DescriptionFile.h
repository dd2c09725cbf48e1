#pragma once
// The application manager's description file: an INI text whose "[CEAppManager]" section names
// the application's section by "Component", which lists its cabinets in "CabFiles" (comma
// separated, file names beside the description file). Section and key names match without
// regard to case; values are trimmed; lines starting with ';' are comments.

#include <QByteArray>
#include <QString>

namespace gd::appmgr {

// The largest description file read; a longer one counts as invalid.
inline constexpr qint64 kMaxDescriptionBytes = 64 * 1024;

// The first cabinet the file names (this device class has one package). False with the reason
// when the file cannot be read or does not name a cabinet by a plain file name.
bool ReadDescriptionFile(const QString& path, QString& cabinet, QString& error);

enum class DescriptionProblem {
    None,
    NoComponent, // no "[CEAppManager] Component"
    NoCabinet, // the component's "CabFiles" does not start with a plain file name
};

// ReadDescriptionFile's reading of the file's bytes (UTF-8, a byte order mark allowed): the
// component it names, and on success the first cabinet, a plain file name (not empty, no '/'
// or '\', not "." or "..").
DescriptionProblem ParseDescription(const QByteArray& bytes, QString& component, QString& cabinet);

} // namespace gd::appmgr
