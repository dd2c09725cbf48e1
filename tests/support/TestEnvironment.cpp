/*
 * Builds home, registry and tmp folders in one temporary directory and points the environment at
 * them; on destruction each variable gets back its earlier value, or is removed if it had none.
 */
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <cstdlib>

ScopedTestHome::ScopedTestHome()
{
    for (const char* sub : { "home", "registry", "tmp" })
        QDir(m_dir.path()).mkpath(sub);
    Set("HOME", Home());
    Set("XDG_CONFIG_HOME", Home() + "/.config");
    Set("XDG_DATA_HOME", Home() + "/.local/share");
    Set("GLIMMERDRIFT_REGISTRY", RegistryFolder());
    Set("TMPDIR", TempBase());
}

ScopedTestHome::~ScopedTestHome()
{
    for (const auto& [name, value] : m_saved) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
}

void ScopedTestHome::Set(const char* name, const QString& value)
{
    // Only the first Set of a name saves the old value, so setting it twice still restores what
    // was there before the object.
    if (!m_saved.count(name)) {
        const char* old = std::getenv(name);
        m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    ::setenv(name, QFile::encodeName(value).constData(), 1);
}

void ScopedTestHome::WriteHive(const QString& fileName, const QByteArray& text) const
{
    QFile f(RegistryFolder() + '/' + fileName);
    // A file that cannot be opened is skipped silently.
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(text);
}

QByteArray ReadFileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
