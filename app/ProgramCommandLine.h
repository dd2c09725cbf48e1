#pragma once
// The program's whole command line, read with QCommandLineParser:
//   Glimmerdrift [FILE]                         the main window (FILE added to the captures)
//   Glimmerdrift /p FILE | /pt FILE PRINTER     print and end (CommandLineInfo.h)
//   Glimmerdrift --capture [-o FILE|-] [--format bmp|gif|jpg|png] [--count N] [--interval MS]
//                [--device HOST:PORT] [--timeout S]
//   Glimmerdrift --record FILE.png|FILE.gif [--duration S] [--rate N] [--device HOST:PORT]
//                [--timeout S]
//   Glimmerdrift --help | --version
// Reading checks the form only (options known, values present, numbers in range); what the
// capture makes of a format, a name or an address it checks itself (HeadlessCapture.h).
// File names are made absolute against the folder the program was started from, because the
// start-up then makes the program folder the working directory: FILE, the file of /p and /pt,
// a PDF target of /pt, --output and --record. Every text comes from the language library, so messages
// and the help are made only when shown (CommandLineMessageText, ProgramHelpText).

#include "CommandLineInfo.h"

#include <QString>
#include <QStringList>

// The program's exit codes; --help lists them.
enum ProgramExitCode : int {
    kExitOk = 0,
    kExitFailed = 1, // the reason on standard error and in the log
    kExitUsage = 2, // the command line is wrong
    kExitPrintFailed = 3, // /p or /pt printed nothing
    kExitNoDevice = 4, // --capture, --record: no device session within the wait
};

// What --capture was asked for. Numbers are in range when the line was read.
struct CCaptureOptions {
    static constexpr int kMaxCount = 10000;
    static constexpr int kMaxIntervalMs = 86400000; // a day
    static constexpr int kMaxTimeoutSeconds = 600;

    QString m_strOutput; // absolute; "-" for standard output; empty: the capture cache's names
    QString m_strFormat; // as given (bmp, gif, jpg, png, ...); empty: from the output or the settings
    int m_nCount = 1;
    int m_nIntervalMs = 0; // from the start of one screenshot to the start of the next
    QString m_strDevice; // HOST:PORT as given; empty: GLIMMERDRIFT_DEVICE or the default
    int m_nTimeoutSeconds = 0; // 0: GLIMMERDRIFT_CAPTURE_WAIT_MS or the default
};

// What --record was asked for. Numbers are in range when the line was read; the name ends in
// .png or .gif.
struct CRecordOptions {
    static constexpr int kMaxDurationSeconds = 86400; // a day
    static constexpr int kMaxRate = 30; // frames a second, as live mode's setting

    QString m_strFile; // absolute
    int m_nDurationSeconds = 0; // 0: until interrupted
    int m_nRate = 0; // frames a second; 0: the CapturesPerSecond setting
    QString m_strDevice; // as CCaptureOptions
    int m_nTimeoutSeconds = 0;
};

struct CProgramCommandLine {
    enum Action { RunProgram, Capture, Record, ShowHelp, ShowVersion };
    Action m_nAction = RunProgram;
    CCommandLineInfo m_shell; // RunProgram
    CCaptureOptions m_capture; // Capture
    CRecordOptions m_record; // Record
};

// `arguments` are the whole argv (the program's name first). False with what is wrong when
// they make no command line.
bool ParseProgramCommandLine(
    const QStringList& arguments, const QString& startFolder, CProgramCommandLine& line, CCommandLineMessage& error);

// The --help text in the loaded language (usage, options, exit codes, environment), with
// the program's name as given.
QString ProgramHelpText(const QString& programName);
