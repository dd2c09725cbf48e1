/*
 * Wraps a chmlib handle. Open checks that the file is readable, opens it, then reads the internal
 * system file to fill the title, default page, contents and index paths. Any of these paths the
 * system file does not give is taken from the archive's file names instead. Read resolves a path
 * (adding a leading slash) and copies the object out, up to 64 MiB. Files enumerates the ordinary
 * files, and the destructor closes the handle.
 */
#include "ChmArchive.h"

#include "Folders.h"

#include <QFile>

#include <cerrno>
#include <chm_lib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gd::desktop::help {

namespace {

QString Normalised(const QString& path)
{
    // chmlib paths start with '/', so "index.html" becomes "/index.html".
    return path.startsWith('/') ? path : '/' + path;
}

// This is the chm_enumerate callback, and context is the QStringList passed in by Files.
// Directories (ending in '/') and paths not rooted at '/' are dropped. Returning continue makes
// chmlib visit every entry.
int CollectFile(chmFile*, chmUnitInfo* unit, void* context)
{
    const QString path = QString::fromUtf8(unit->path);
    // Names starting with '#' or '$' and "::" streams are the format's own bookkeeping.
    if (!path.endsWith('/') && path.startsWith('/') && !path.startsWith("/#") && !path.startsWith("/$"))
        static_cast<QStringList*>(context)->append(path);
    return CHM_ENUMERATOR_CONTINUE;
}

} // namespace

ChmArchive::~ChmArchive()
{
    if (m_file)
        chm_close(m_file);
}

int ChmArchive::Open(const QString& path)
{
    // A nonzero error from CheckReadable is returned unchanged, before chmlib is touched.
    if (const int error = gd::desktop::CheckReadable(path); error != 0)
        return error;
    m_file = chm_open(QFile::encodeName(path).constData());
    // The file can be read but chmlib does not take it as a help file.
    if (!m_file)
        return EINVAL;
    m_path = path;
    ReadSystemFile();
    return 0;
}

std::optional<QByteArray> ChmArchive::Read(const QString& path) const
{
    if (!m_file)
        return std::nullopt;
    const QByteArray name = Normalised(path).toUtf8();
    chmUnitInfo unit {};
    if (chm_resolve_object(m_file, name.constData(), &unit) != CHM_RESOLVE_SUCCESS)
        return std::nullopt;
    // Help files are small; a bound keeps a damaged length from exhausting memory.
    constexpr LONGUINT64 kLimit = 64ULL * 1024 * 1024;
    if (unit.length > kLimit)
        return std::nullopt;
    // The buffer is sized to the declared length and then cut to the bytes actually retrieved, so
    // a short retrieval gives a shorter array.
    QByteArray data(static_cast<qsizetype>(unit.length), '\0');
    const LONGINT64 got = chm_retrieve_object(
        m_file, &unit, reinterpret_cast<unsigned char*>(data.data()), 0, static_cast<LONGINT64>(unit.length));
    if (got < 0)
        return std::nullopt;
    data.truncate(static_cast<qsizetype>(got));
    return data;
}

QStringList ChmArchive::Files() const
{
    QStringList files;
    if (m_file)
        chm_enumerate(m_file, CHM_ENUMERATE_NORMAL | CHM_ENUMERATE_FILES, CollectFile, &files);
    return files;
}

// The system file: a 32-bit version, then records of a 16-bit code, a 16-bit length and the
// data: code 0 contents file, 1 index file, 2 default page, 3 title (NUL-terminated texts).
void ChmArchive::ReadSystemFile()
{
    const auto system = Read("/#SYSTEM");
    if (system) {
        const QByteArray& data = *system;
        // The first 4 bytes (the version) are skipped. Records 02 00 0B 00 "index.html\0" give
        // code 2 and length 11, so the default page is "/index.html" and the offset moves 15
        // bytes.
        qsizetype offset = 4;
        while (offset + 4 <= data.size()) {
            const auto code = static_cast<std::uint16_t>(
                static_cast<std::uint8_t>(data[offset]) | (static_cast<std::uint8_t>(data[offset + 1]) << 8));
            const auto length = static_cast<std::uint16_t>(
                static_cast<std::uint8_t>(data[offset + 2]) | (static_cast<std::uint8_t>(data[offset + 3]) << 8));
            offset += 4;
            // A record that runs past the end stops parsing, and values read before it are kept.
            if (offset + length > data.size())
                break;
            const QByteArray value = data.mid(offset, length);
            // The text runs up to the first NUL, or is the whole value when there is none.
            const QString text
                = QString::fromUtf8(value.left(value.indexOf('\0') < 0 ? value.size() : value.indexOf('\0')));
            switch (code) {
            case 0:
                m_contentsFile = Normalised(text);
                break;
            case 1:
                m_indexFile = Normalised(text);
                break;
            case 2:
                m_defaultPage = Normalised(text);
                break;
            case 3:
                m_title = text;
                break;
            default:
                break;
            }
            offset += length;
        }
    }
    // Files written without a system file still have their sitemaps and pages.
    const QStringList files = Files();
    for (const QString& file : files) {
        // The first .hhc and the first .hhk in enumeration order fill whichever paths are still
        // empty.
        if (m_contentsFile.isEmpty() && file.endsWith(".hhc", Qt::CaseInsensitive))
            m_contentsFile = file;
        if (m_indexFile.isEmpty() && file.endsWith(".hhk", Qt::CaseInsensitive))
            m_indexFile = file;
    }
    if (m_defaultPage.isEmpty()) {
        for (const QString& file : files)
            if (file.endsWith(".htm", Qt::CaseInsensitive) || file.endsWith(".html", Qt::CaseInsensitive)) {
                m_defaultPage = file;
                break;
            }
    }
}

} // namespace gd::desktop::help
