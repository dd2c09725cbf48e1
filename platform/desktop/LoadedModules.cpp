/*
 * Walks the dynamic linker's list of loaded objects and reports each one that has an existing
 * file. It also reads a module's version from its version note or from the numbers in its resolved
 * file name.
 */
#include "LoadedModules.h"

#include "Folders.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <link.h>

namespace gd::desktop {

void EnumerateLoadedModules(const std::function<bool(const QString& fullPath)>& visit)
{
    struct Context {
        const std::function<bool(const QString&)>* visit;
        bool stop = false;
    } context { &visit };
    ::dl_iterate_phdr(
        [](struct dl_phdr_info* info, size_t, void* data) -> int {
            auto* ctx = static_cast<Context*>(data);
            // The first entry, with an empty name, is the program itself.
            const QString path
                = info->dlpi_name && *info->dlpi_name ? QFile::decodeName(info->dlpi_name) : ProgramFilePath();
            if (path.isEmpty() || !QFileInfo::exists(path))
                return 0;
            ctx->stop = !(*ctx->visit)(path);
            // A non-zero return ends dl_iterate_phdr's walk, so the module for which visit
            // returned false is the last one seen.
            return ctx->stop ? 1 : 0;
        },
        &context);
}

std::optional<FourPartVersion> ModuleProductVersion(const QString& path)
{
    if (auto note = ReadVersionNote(QFile::encodeName(path).toStdString()))
        return note->productVersion;
    const QString real = QFileInfo(path).canonicalFilePath();
    // The canonical path is used so a link such as libfoo.so.6 is judged by its target, for
    // example libfoo.so.6.4.2; groups that are absent capture nothing and give 0.
    static const QRegularExpression digits(QStringLiteral("\\.so\\.(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?(?:\\.(\\d+))?$"));
    const auto m = digits.match(QFileInfo(real.isEmpty() ? path : real).fileName());
    if (!m.hasMatch())
        return std::nullopt;
    FourPartVersion v {};
    for (int i = 0; i < 4; ++i)
        v[static_cast<size_t>(i)] = static_cast<std::uint16_t>(m.captured(i + 1).toUInt());
    return v;
}

} // namespace gd::desktop
