#include "HiveFile.h"

#include "Diagnostics.h"
#include "FileWrites.h"
#include "UniqueFd.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace gd::desktop {
namespace {

// A line for the log once per hive and problem: settings are read all the time, and a hive
// that cannot be read would otherwise fill the log.
void ReportOnce(const QString& path, const QString& text)
{
    static std::mutex mutex;
    static std::set<std::pair<QString, QString>> reported;
    {
        const std::lock_guard lock(mutex);
        if (!reported.emplace(path, text).second)
            return;
    }
    Diagnose(1, text);
}

// The whole file, if it is a regular file of at most HiveFile::kMaxFileBytes. Opened without
// waiting: a named pipe at the hive's name would otherwise block until someone writes to it.
int ReadWholeFile(const QString& path, QByteArray& out)
{
    const QByteArray native = QFile::encodeName(path);
    const UniqueFd fd(::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid())
        return errno;
    struct stat st { };
    if (::fstat(fd.get(), &st) != 0)
        return errno;
    if (S_ISDIR(st.st_mode)) {
        ReportOnce(path, QStringLiteral("The registry hive %1 is a folder; it is not read").arg(path));
        return EISDIR;
    }
    if (!S_ISREG(st.st_mode)) {
        ReportOnce(path, QStringLiteral("The registry hive %1 is not a regular file; it is not read").arg(path));
        return EINVAL;
    }
    out.clear();
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return 0;
        // Checked as it is read, not only by its size before: the file may grow meanwhile.
        if (out.size() + n > HiveFile::kMaxFileBytes) {
            ReportOnce(path,
                QStringLiteral("The registry hive %1 is larger than %2 bytes; it is not read")
                    .arg(path)
                    .arg(HiveFile::kMaxFileBytes));
            out.clear();
            return EFBIG;
        }
        out.append(buf, n);
    }
}

// Exclusive advisory lock on the sentinel file, released on destruction.
class WriterLock {
public:
    explicit WriterLock(const QByteArray& path)
        : m_fd(::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600))
    {
        if (!m_fd.valid()) {
            m_error = errno;
            return;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(HiveFile::kLockTimeoutMs);
        while (::flock(m_fd.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) {
                m_error = errno;
                return;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                m_error = ETIMEDOUT;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        m_error = 0;
    }
    int error() const { return m_error; }

private:
    UniqueFd m_fd; // closing it releases the lock
    int m_error = EBADF;
};

} // namespace

HiveFile::HiveFile(QString path)
    : m_path(std::move(path))
{
}

int HiveFile::Load(RegHive& out) const
{
    QByteArray text;
    const int err = ReadWholeFile(m_path, text);
    if (err == ENOENT) {
        out = RegHive {};
        return 0;
    }
    if (err != 0)
        return err;
    auto parsed = RegHive::Parse(text);
    if (!parsed)
        return EBADMSG;
    out = std::move(*parsed);
    return 0;
}

int HiveFile::Update(const std::function<void(RegHive&)>& change)
{
    const QFileInfo info(m_path);
    if (!QDir().mkpath(info.absolutePath()))
        return EACCES;
    const WriterLock lock(QFile::encodeName(m_path + ".lock"));
    if (lock.error() != 0)
        return lock.error();

    RegHive hive;
    int err = Load(hive);
    if (err == EBADMSG) {
        // Keep the damaged file for the user to inspect; start from an empty hive.
        const QString aside = m_path + ".broken-" + QDateTime::currentDateTimeUtc().toString("yyyyMMddThhmmsszzz");
        if (::rename(QFile::encodeName(m_path).constData(), QFile::encodeName(aside).constData()) != 0) {
            const int error = errno;
            Diagnose(1,
                QStringLiteral("Failed to keep the unreadable registry hive %1 aside: %2")
                    .arg(m_path, QString::fromLocal8Bit(std::strerror(error))));
            return error;
        }
        Diagnose(1, QStringLiteral("The registry hive %1 could not be read; it is kept as %2").arg(m_path, aside));
        hive = RegHive {};
    } else if (err != 0) {
        return err;
    }
    change(hive);
    return WriteReplacing(hive.Serialize());
}

int HiveFile::WriteReplacing(const QByteArray& content) const
{
    // Only the lock holder writes the temporary file, so one fixed name serves every writer;
    // what a killed writer left there is simply replaced.
    PendingFile file = PendingFile::AtName(m_path + ".tmp", 0600);
    if (file.Write(content) && file.Finish(true) && file.ReplaceAt(m_path))
        return 0;
    Diagnose(1, QStringLiteral("Failed to write the registry hive %1: %2").arg(m_path, file.Error().Text()));
    return file.Error().error;
}

} // namespace gd::desktop
