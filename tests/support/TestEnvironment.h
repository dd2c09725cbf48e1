#pragma once
// A private world for one test: a temporary home, config and data folders, registry folder
// and TMPDIR, set in the environment for the test's lifetime and restored afterwards.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <map>
#include <optional>
#include <string>

class ScopedTestHome {
public:
    ScopedTestHome();
    ~ScopedTestHome();
    ScopedTestHome(const ScopedTestHome&) = delete;
    ScopedTestHome& operator=(const ScopedTestHome&) = delete;

    QString Root() const { return m_dir.path(); }
    QString Home() const { return m_dir.path() + "/home"; }
    QString RegistryFolder() const { return m_dir.path() + "/registry"; }
    QString TempBase() const { return m_dir.path() + "/tmp"; }

    // Writes a hive file (user.reg or system.reg) in the registry folder.
    void WriteHive(const QString& fileName, const QByteArray& text) const;
    // Sets another environment variable for the test's lifetime, restored with the others.
    void Set(const char* name, const QString& value);

private:
    QTemporaryDir m_dir;
    std::map<std::string, std::optional<std::string>> m_saved;
};

// Reads a whole file; empty when missing.
QByteArray ReadFileBytes(const QString& path);
