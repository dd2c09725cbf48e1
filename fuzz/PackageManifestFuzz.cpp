// Fuzz target for the install package's manifest (emulator/PackageManifest.h), which comes with
// the package from outside. Whatever the bytes: nothing reads outside them; a manifest is taken
// only whole, and only when its names in the cabinet stay inside the unpacked cabinet; and its
// entries, written out again, read back as the same entries.

#include "PackageManifest.h"

#include <QDir>

#include <cstddef>
#include <cstdint>
#include <vector>

using gd::emu::ManifestEntry;

namespace {

// The name, with either separator, is a clean path inside the folder the cabinet unpacks into.
bool InsideCabinet(const QString& name)
{
    const QString path = QStringLiteral("/cabinet/") + QString(name).replace('\\', '/');
    return QDir::cleanPath(path) == path && path.size() > 9;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray text = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    std::vector<ManifestEntry> entries;
    if (!gd::emu::ParseManifest(text, entries)) {
        if (!entries.empty())
            __builtin_trap();
        return 0;
    }
    QByteArray written;
    for (const ManifestEntry& entry : entries) {
        const QString& verb = entry.fields.value(0);
        if ((verb == "file" || verb == "setup") && !InsideCabinet(entry.fields.value(1)))
            __builtin_trap();
        written += entry.fields.join('\t').toUtf8() + '\n';
    }
    std::vector<ManifestEntry> again;
    if (!gd::emu::ParseManifest(written, again) || again.size() != entries.size())
        __builtin_trap();
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (again[i].fields != entries[i].fields)
            __builtin_trap();
    return 0;
}
