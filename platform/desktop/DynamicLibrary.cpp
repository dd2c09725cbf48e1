/*
 * Wraps dlopen, dlsym and dlclose around one handle per object: Load maps the name, prefers a copy
 * in the program folder, and keeps the loader's message when loading fails.
 */
#include "DynamicLibrary.h"

#include "Folders.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <dlfcn.h>

namespace gd::desktop {

QString DynamicLibrary::MapLibraryName(const QString& windowsName)
{
    if (windowsName.contains('/') || !windowsName.endsWith(".dll", Qt::CaseInsensitive))
        return windowsName;
    // "Foo.DLL" becomes "foo.so", then "libfoo.so"; "libusb.dll" already starts with "lib" and
    // becomes "libusb.so".
    QString name = windowsName.toLower().chopped(4) + ".so";
    if (!name.startsWith("lib"))
        name.prepend("lib");
    return name;
}

int DynamicLibrary::Load(const QString& name)
{
    Unload();
    const QString mapped = MapLibraryName(name);
    QString path = mapped;
    if (!mapped.contains('/')) {
        const QString local = ProgramFolder() + '/' + mapped;
        if (QFileInfo::exists(local))
            path = local;
    }
    // RTLD_NOW makes unresolved symbols fail here rather than at first use; a failed load leaves
    // m_handle null, as Unload already set it.
    m_handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (m_handle) {
        m_message.clear();
        return 0;
    }
    const char* message = ::dlerror();
    m_message = QString::fromLocal8Bit(message ? message : "");
    // When the loader searched for a bare name itself, whether a file existed can only be read
    // from its message.
    const bool exists = path.contains('/') ? QFileInfo::exists(path) : !m_message.contains("No such file");
    return exists ? ENOEXEC : ENOENT;
}

void DynamicLibrary::Unload()
{
    if (m_handle)
        ::dlclose(m_handle);
    m_handle = nullptr;
}

void* DynamicLibrary::Symbol(const char* name) const
{
    return m_handle ? ::dlsym(m_handle, name) : nullptr;
}

} // namespace gd::desktop
