#pragma once
// The program's shell command from its command line: nothing (a new document), a file name
// (open it), "/p FILE" (print it) or "/pt FILE PRINTER" (print it on that printer). The
// letters of /p and /pt may be of either case. Other names starting with '/' are paths.

#include <QString>
#include <QStringList>

struct CCommandLineInfo {
    enum ShellCommand { FileNew, FileOpen, FilePrint, FilePrintTo };
    ShellCommand m_nShellCommand = FileNew;
    QString m_strFileName;
    QString m_strPrinterName;
};

// The arguments after the program name. False, with what is wrong in `error`, when they do
// not make one command (an unknown option, a missing file or printer, a second file).
bool ParseShellCommand(const QStringList& arguments, CCommandLineInfo& info, QString& error);
