#include "HiveFile.h"

#include "UniqueFd.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace gd::desktop {
namespace {

int ReadWholeFile(const QByteArray& path, QByteArray& out)
{
    const UniqueFd fd(::open(path.constData(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return errno;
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
        out.append(buf, n);
    }
}

int WriteAll(int fd, const QByteArray& data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, static_cast<size_t>(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        done += n;
    }
    return 0;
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
    const int err = ReadWholeFile(QFile::encodeName(m_path), text);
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
        if (::rename(QFile::encodeName(m_path).constData(), QFile::encodeName(aside).constData()) != 0)
            return errno;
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
    // a file left behind by a killed writer is simply truncated.
    const QByteArray target = QFile::encodeName(m_path);
    const QByteArray temp = target + ".tmp";
    {
        const UniqueFd fd(::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!fd.valid())
            return errno;
        if (const int err = WriteAll(fd.get(), content); err != 0)
            return err;
        if (::fsync(fd.get()) != 0)
            return errno;
    }
    if (::rename(temp.constData(), target.constData()) != 0)
        return errno;
    const UniqueFd dir(
        ::open(QFile::encodeName(QFileInfo(m_path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid())
        ::fsync(dir.get());
    return 0;
}

} // namespace gd::desktop
