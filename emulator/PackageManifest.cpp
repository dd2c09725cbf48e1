#include "PackageManifest.h"

#include <QRegularExpression>
#include <QString>

namespace gd::emu {
namespace {

// A file of the unpacked cabinet: a relative path whose parts (separated by '/' or '\\') are
// neither empty nor "." or "..".
bool IsCabinetName(const QString& name)
{
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    for (const QString& part : name.split(separators))
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    return true;
}

bool IsKnownEntry(const QStringList& fields)
{
    const QString& verb = fields[0];
    if (verb == "app")
        return fields.size() == 2;
    if (verb == "setup")
        return fields.size() == 2 && IsCabinetName(fields[1]);
    if (verb == "file")
        return (fields.size() == 3 || (fields.size() == 4 && fields[3] == "keep-newer")) && IsCabinetName(fields[1]);
    return verb == "shortcut" && fields.size() == 3;
}

} // namespace

bool ParseManifest(const QByteArray& text, std::vector<ManifestEntry>& entries)
{
    entries.clear();
    for (QString line : QString::fromUtf8(text).split('\n')) {
        line.remove('\r');
        if (line.trimmed().isEmpty() || line.startsWith('#'))
            continue;
        const QStringList fields = line.split('\t');
        if (!IsKnownEntry(fields)) {
            entries.clear();
            return false;
        }
        entries.push_back({ fields });
    }
    return true;
}

} // namespace gd::emu
