#pragma once
// The diagnostic log: one text file, lines filtered by level, rolled over to one backup.
//
// Every line is "<short date> <time> <ms> : <text>" in the ANSI code page, CR LF at the end.
// A line reaches the file only when its level is at most the configured level; a filtered
// line costs the comparison and nothing else.
//
// Threads: the line level and the text of the line being built belong to the calling thread,
// and a finished line goes to the file in one write under a short lock. Lines of different
// threads therefore never tear, and the file is shared safely with other processes (O_APPEND).
// Use the stream through its own insertion operators (or CLogLine); the base std::ostream
// formatting state is shared and is not meant for concurrent use.

#include <QString>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

class CLogStream : public std::ostream {
public:
    CLogStream();
    ~CLogStream() override;
    CLogStream(const CLogStream&) = delete;
    CLogStream& operator=(const CLogStream&) = delete;

    void Open(const QString& fileName, std::uint16_t level, std::int32_t maxFileSize);
    void Close();

    void SetLineLevel(std::uint16_t level); // for the calling thread's next line
    std::uint16_t GetLineLevel() const;
    std::uint16_t GetLogLevel() const { return m_nLogLevel.load(); }
    bool PassesFilter() const { return GetLineLevel() <= GetLogLevel(); }

    // Writes the time-stamp prefix when the line passes the filter.
    CLogStream& LogPrefix();

    CLogStream& operator<<(const QString& text); // converted to the code page
    CLogStream& operator<<(const char* text);
    CLogStream& operator<<(std::string_view text);
    CLogStream& operator<<(char c);
    CLogStream& operator<<(std::uint32_t number);
    CLogStream& operator<<(std::int32_t number);
    CLogStream& operator<<(std::uint64_t number);
    CLogStream& operator<<(std::int64_t number);
    CLogStream& operator<<(CLogStream& (*manipulator)(CLogStream&)) { return manipulator(*this); }

    // Ends the line: line break, write to the file, roll over when the file is too large.
    void EndLine();
    // Ends a line of a block (start-up header, system report): line break and write only.
    void EndBlockLine();

    // Backup name: the log file's full name followed by "_1".
    static QString BackupName(const QString& fileName) { return fileName + "_1"; }

private:
    class LineBuffer;
    struct ThreadLine;
    ThreadLine& ThisThreadLine() const;
    void Append(const char* text, std::size_t length);
    void FinishLine(bool checkSize);
    void OpenFileLocked();
    void CloseFileLocked();
    void CheckFileSizeLocked();

    const std::uint64_t m_id; // tells this stream's per-thread lines from another's
    std::atomic<std::uint16_t> m_nLogLevel { 0 };
    std::atomic<std::int32_t> m_nMaxFileSize { 500000 };
    mutable std::mutex m_mutex; // guards the members below
    QString m_strFileName;
    int m_fd = -1;
    LineBuffer* m_pBuffer;
};

// Manipulator form: theLog << LogPrefix << "text".
CLogStream& LogPrefix(CLogStream& log);

// Lives until the process ends (it is never destroyed): the application object and the device
// session it owns end after main() and may still log; once the log is closed their lines are
// dropped.
extern CLogStream& theLog;

// One log line: sets the level, writes the prefix, and ends the line when it goes out of
// scope. LogAt(1) << "Failed to get data";
class CLogLine {
public:
    CLogLine(CLogStream& log, std::uint16_t level, bool blockLine = false)
        : m_log(log)
        , m_bBlockLine(blockLine)
    {
        m_log.SetLineLevel(level);
        m_log.LogPrefix();
    }
    ~CLogLine()
    {
        if (m_bBlockLine)
            m_log.EndBlockLine();
        else
            m_log.EndLine();
    }
    CLogLine(const CLogLine&) = delete;
    CLogLine& operator=(const CLogLine&) = delete;

    template <typename T> CLogLine& operator<<(const T& value)
    {
        m_log << value;
        return *this;
    }

private:
    CLogStream& m_log;
    bool m_bBlockLine;
};

inline CLogLine LogAt(std::uint16_t level)
{
    return CLogLine(theLog, level);
}

// A traced function: "<name> - begin" at level 3 where it is made, and "<name> - end" with its
// end text at level 3 when the scope is left, by whichever return.
//   CLogScope trace("CGlimmerdriftDoc::SelectItem");              "... - end"
//   CLogScope trace("CPPCConnector::OnLogError", ": hr = 0");     "... - end: hr = 0"
//   CLogScope trace("CPPCConnector::Init", bResult);              "... - end: true" or ": false"
//   CLogScope trace("CPPCConnector::QueryInterface", ": hr = ", hr);  "... - end: hr = -2147467262"
// A bound result is read when the scope is left, so it must be declared before the scope.
class CLogScope {
public:
    explicit CLogScope(const char* name, const char* endText = "");
    CLogScope(const char* name, const bool& result);
    CLogScope(const char* name, const char* endLabel, const std::int32_t& value);
    // A temporary would be gone before the end line reads it.
    CLogScope(const char* name, const bool&& result) = delete;
    CLogScope(const char* name, const char* endLabel, const std::int32_t&& value) = delete;
    ~CLogScope();
    CLogScope(const CLogScope&) = delete;
    CLogScope& operator=(const CLogScope&) = delete;

    static constexpr std::uint16_t kLevel = 3;

private:
    const char* m_name;
    const char* m_endText;
    const bool* m_pResult = nullptr;
    const std::int32_t* m_pValue = nullptr;
};
