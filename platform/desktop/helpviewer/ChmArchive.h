#pragma once
// A compiled help file opened with chmlib: its files by path and the facts its system file
// records (title, default page, contents and index files).

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

struct chmFile;

namespace gd::desktop::help {

class ChmArchive {
public:
    ChmArchive() = default;
    ~ChmArchive();
    ChmArchive(const ChmArchive&) = delete;
    ChmArchive& operator=(const ChmArchive&) = delete;

    // 0, or ENOENT/EACCES/... when the file cannot be read, EINVAL when it is no help file.
    int Open(const QString& path);
    bool IsOpen() const { return m_file != nullptr; }
    const QString& Path() const { return m_path; }

    // A file inside, by its path ("/index.html" or "index.html").
    std::optional<QByteArray> Read(const QString& path) const;
    // Every ordinary file inside (no internal system files).
    QStringList Files() const;

    const QString& Title() const { return m_title; }
    const QString& DefaultPage() const { return m_defaultPage; }
    const QString& ContentsFile() const { return m_contentsFile; }
    const QString& IndexFile() const { return m_indexFile; }

private:
    void ReadSystemFile();

    chmFile* m_file = nullptr;
    QString m_path;
    QString m_title;
    QString m_defaultPage;
    QString m_contentsFile;
    QString m_indexFile;
};

} // namespace gd::desktop::help
