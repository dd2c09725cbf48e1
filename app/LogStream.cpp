#include "LogStream.h"

#include "CodePage.h"
#include "FileWrites.h"
#include "Folders.h"

#include <QFile>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>

namespace {
// Storage whose destructor leaves the stream alone, so it outlives every static object.
union NeverDestroyedLog {
    NeverDestroyedLog()
        : log()
    {
    }
    ~NeverDestroyedLog() { }
    CLogStream log;
};
NeverDestroyedLog g_log;
std::atomic<std::uint64_t> g_nextStreamId { 1 };

void WriteAll(int fd, const std::string& data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // a full disk or a closed file: the line is lost, as documented
        done += static_cast<std::size_t>(n);
    }
}

template <typename T> std::string_view Decimal(char (&buf)[24], T number)
{
    const auto r = std::to_chars(buf, buf + sizeof buf, number);
    return { buf, static_cast<std::size_t>(r.ptr - buf) };
}
} // namespace

CLogStream& theLog = g_log.log;

struct CLogStream::ThreadLine {
    std::uint16_t level = 1;
    std::string text;
};

// Routes whatever the std::ostream base writes through the filter into the thread's line.
class CLogStream::LineBuffer : public std::streambuf {
public:
    explicit LineBuffer(CLogStream& owner)
        : m_owner(owner)
    {
    }

protected:
    int_type overflow(int_type c) override
    {
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            const char ch = traits_type::to_char_type(c);
            m_owner.Append(&ch, 1);
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        m_owner.Append(s, static_cast<std::size_t>(n));
        return n;
    }

private:
    CLogStream& m_owner;
};

CLogStream::CLogStream()
    : std::ostream(nullptr)
    , m_id(g_nextStreamId++)
    , m_pBuffer(new LineBuffer(*this))
{
    rdbuf(m_pBuffer);
}

CLogStream::~CLogStream()
{
    Close();
    rdbuf(nullptr);
    delete m_pBuffer;
}

CLogStream::ThreadLine& CLogStream::ThisThreadLine() const
{
    using Lines = std::unordered_map<std::uint64_t, ThreadLine>;
    // A thread's table goes when the thread ends, and the main thread's before any static
    // object. A line logged after that (by an object ending after main) gets a fresh table
    // that is never freed, instead of touching the destroyed one. The pointer and the flag
    // are trivially destructible, so they stay readable to the very end.
    thread_local Lines* t_pLines = nullptr;
    thread_local bool t_bReleased = false;
    if (!t_pLines) {
        t_pLines = new Lines;
        if (!t_bReleased) {
            struct Release {
                ~Release()
                {
                    delete std::exchange(t_pLines, nullptr);
                    t_bReleased = true;
                }
            };
            thread_local Release t_release;
        }
    }
    return (*t_pLines)[m_id];
}

void CLogStream::SetLineLevel(std::uint16_t level)
{
    ThisThreadLine().level = level;
}
std::uint16_t CLogStream::GetLineLevel() const
{
    return ThisThreadLine().level;
}

void CLogStream::Open(const QString& fileName, std::uint16_t level, std::int32_t maxFileSize)
{
    const std::lock_guard lock(m_mutex);
    m_strFileName = fileName;
    m_nMaxFileSize = maxFileSize;
    m_nLogLevel = level;
    CloseFileLocked();
    CheckFileSizeLocked();
    OpenFileLocked();
}

void CLogStream::Close()
{
    const std::lock_guard lock(m_mutex);
    CloseFileLocked();
}

void CLogStream::OpenFileLocked()
{
    if (m_strFileName.isEmpty() || m_fd >= 0)
        return;
    // Never through a symbolic link: the log lives in a temporary folder.
    m_fd = gd::desktop::OpenNoFollow(m_strFileName, O_RDWR | O_APPEND | O_CREAT);
}

void CLogStream::CloseFileLocked()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void CLogStream::CheckFileSizeLocked()
{
    const QByteArray name = QFile::encodeName(m_strFileName);
    struct stat st { };
    if (name.isEmpty() || ::stat(name.constData(), &st) != 0)
        return;
    // The limit is compared unsigned after widening with its sign, so a limit with the top
    // bit set never triggers a roll-over and a limit of 0 triggers one after every line.
    const auto limit = static_cast<std::uint64_t>(static_cast<std::int64_t>(m_nMaxFileSize.load()));
    if (static_cast<std::uint64_t>(st.st_size) <= limit)
        return;
    // The old file takes the lines until a new one is open: a roll-over that fails (the
    // backup cannot be replaced, no new file can be made) loses no line. The rename replaces
    // an older backup in the same step.
    const QByteArray backup = QFile::encodeName(BackupName(m_strFileName));
    int error = gd::desktop::InjectedFileFault(gd::desktop::FileStep::Rename);
    if (error == 0 && ::rename(name.constData(), backup.constData()) != 0)
        error = errno;
    if (error != 0)
        return;
    const int oldFd = std::exchange(m_fd, -1);
    if (gd::desktop::InjectedFileFault(gd::desktop::FileStep::Create) == 0)
        OpenFileLocked();
    if (m_fd < 0) {
        ::rename(backup.constData(), name.constData()); // back under its name
        m_fd = oldFd;
        return;
    }
    if (oldFd >= 0)
        ::close(oldFd);
}

void CLogStream::Append(const char* text, std::size_t length)
{
    if (!PassesFilter())
        return;
    std::string& line = ThisThreadLine().text;
    // The file is written in text mode: every line break becomes CR LF.
    for (std::size_t i = 0; i < length; ++i) {
        if (text[i] == '\n')
            line += '\r';
        line += text[i];
    }
}

CLogStream& CLogStream::LogPrefix()
{
    if (!PassesFilter())
        return *this;
    struct timespec now { };
    ::clock_gettime(CLOCK_REALTIME, &now);
    char ms[8];
    std::snprintf(ms, sizeof ms, "%.3u", static_cast<unsigned>(now.tv_nsec / 1000000));
    std::tm local {};
    ::localtime_r(&now.tv_sec, &local);
    const std::string prefix
        = gd::desktop::LocaleShortDate(local) + ' ' + gd::desktop::LocaleTime(local) + ' ' + ms + " : ";
    Append(prefix.data(), prefix.size());
    return *this;
}

CLogStream& CLogStream::operator<<(const QString& text)
{
    if (PassesFilter()) {
        const QByteArray narrow = gd::desktop::ToAnsi(text);
        Append(narrow.constData(), static_cast<std::size_t>(narrow.size()));
    }
    return *this;
}

CLogStream& CLogStream::operator<<(const char* text)
{
    return *this << std::string_view(text ? text : "");
}

CLogStream& CLogStream::operator<<(std::string_view text)
{
    Append(text.data(), text.size());
    return *this;
}

CLogStream& CLogStream::operator<<(char c)
{
    Append(&c, 1);
    return *this;
}

CLogStream& CLogStream::operator<<(std::uint32_t number)
{
    char buf[24];
    return *this << Decimal(buf, number);
}

CLogStream& CLogStream::operator<<(std::int32_t number)
{
    return *this << static_cast<std::int64_t>(number);
}

CLogStream& CLogStream::operator<<(std::uint64_t number)
{
    char buf[24];
    return *this << Decimal(buf, number);
}

CLogStream& CLogStream::operator<<(std::int64_t number)
{
    char buf[24];
    return *this << Decimal(buf, number);
}

void CLogStream::EndLine()
{
    FinishLine(true);
}
void CLogStream::EndBlockLine()
{
    FinishLine(false);
}

void CLogStream::FinishLine(bool checkSize)
{
    if (!PassesFilter())
        return;
    std::string& line = ThisThreadLine().text;
    line += "\r\n";
    {
        const std::lock_guard lock(m_mutex);
        if (m_fd >= 0)
            WriteAll(m_fd, line);
        if (checkSize)
            CheckFileSizeLocked();
    }
    line.clear();
}

CLogStream& LogPrefix(CLogStream& log)
{
    return log.LogPrefix();
}

CLogScope::CLogScope(const char* name, const char* endText)
    : m_name(name)
    , m_endText(endText)
{
    LogAt(kLevel) << m_name << " - begin";
}

CLogScope::CLogScope(const char* name, const bool& result)
    : CLogScope(name, "")
{
    m_pResult = &result;
}

CLogScope::CLogScope(const char* name, const char* endLabel, const std::int32_t& value)
    : CLogScope(name, endLabel)
{
    m_pValue = &value;
}

CLogScope::~CLogScope()
{
    CLogLine line = LogAt(kLevel);
    line << m_name << " - end" << m_endText;
    if (m_pResult)
        line << (*m_pResult ? ": true" : ": false");
    if (m_pValue)
        line << *m_pValue;
}
