// Fuzz target for the registry hive's text form (platform/desktop/RegHive.h) and its file
// (HiveFile.h). Whatever the bytes: nothing reads outside them; the file reader takes exactly
// what the parser takes; and a hive that parses, written out and parsed again, is the same hive
// and writes out the same text.

#include "HiveFile.h"
#include "RegHive.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

using gd::desktop::HiveFile;
using gd::desktop::RegHive;

namespace {

// A file in memory that the hive file reader opens by path.
class MemoryFile {
public:
    MemoryFile()
        : m_fd(::memfd_create("reg_hive_fuzz", MFD_CLOEXEC))
        , m_path(QStringLiteral("/proc/self/fd/%1").arg(m_fd))
    {
    }
    ~MemoryFile() { ::close(m_fd); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    bool Fill(const std::uint8_t* data, std::size_t size) const
    {
        if (::ftruncate(m_fd, 0) != 0)
            return false;
        for (std::size_t done = 0; done < size;) {
            const ssize_t n = ::pwrite(m_fd, data + done, size - done, static_cast<off_t>(done));
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    const QString& Path() const { return m_path; }

private:
    int m_fd;
    QString m_path;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray text = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto hive = RegHive::Parse(text);

    static const MemoryFile file;
    if (file.Fill(data, size)) {
        RegHive loaded;
        const int error = HiveFile(file.Path()).Load(loaded);
        if ((error == 0) != hive.has_value() || (hive && loaded != *hive))
            __builtin_trap();
    }

    if (!hive)
        return 0;
    const QByteArray written = hive->Serialize();
    const auto again = RegHive::Parse(written);
    if (!again || *again != *hive || again->Serialize() != written)
        __builtin_trap();
    return 0;
}
