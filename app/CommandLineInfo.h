#pragma once
// The program's shell command from its command line: nothing (a new document), a file name
// (open it), "/p FILE" (print it) or "/pt FILE PRINTER" (print it on that printer). The
// letters of /p and /pt may be of either case. Other names starting with '/' are paths.

#include <QString>
#include <QStringList>

#include <cstdint>

struct CCommandLineInfo {
    enum ShellCommand { FileNew, FileOpen, FilePrint, FilePrintTo };
    ShellCommand m_nShellCommand = FileNew;
    QString m_strFileName;
    QString m_strPrinterName;
};

// A message of the command line (what is wrong with it, or what a command-line run reports):
// a string-table id and the texts that fill its %1, %2, ... The text is made only when it is
// shown, so a command line can be read before any language library is loaded.
struct CCommandLineMessage {
    std::uint32_t m_nTextId = 0;
    QStringList m_arguments;
};

// The message in the loaded language; %1 ... %9 are replaced in one pass, so an argument that
// itself holds "%2" stays as it is.
QString CommandLineMessageText(const CCommandLineMessage& message);

// The arguments after the program name. False, with what is wrong in `error`, when they do
// not make one command (an unknown option, a missing file or printer, a second file).
bool ParseShellCommand(const QStringList& arguments, CCommandLineInfo& info, CCommandLineMessage& error);
