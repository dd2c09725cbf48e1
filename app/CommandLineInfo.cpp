#include "CommandLineInfo.h"

bool ParseShellCommand(const QStringList& arguments, CCommandLineInfo& info, QString& error)
{
    info = CCommandLineInfo();
    QStringList names;
    bool bPrint = false;
    bool bPrintTo = false;
    for (const QString& argument : arguments) {
        if (argument.compare(QLatin1String("/p"), Qt::CaseInsensitive) == 0) {
            bPrint = true;
        } else if (argument.compare(QLatin1String("/pt"), Qt::CaseInsensitive) == 0) {
            bPrintTo = true;
        } else if (argument.startsWith('-')) {
            error = QStringLiteral("unknown argument '%1' (try --help)").arg(argument);
            return false;
        } else {
            names << argument;
        }
    }
    if (bPrint && bPrintTo) {
        error = QStringLiteral("/p and /pt exclude each other");
        return false;
    }
    const qsizetype wanted = bPrintTo ? 2 : 1;
    if ((bPrint || bPrintTo) && names.size() != wanted) {
        error = bPrintTo ? QStringLiteral("/pt needs a file and a printer") : QStringLiteral("/p needs one file");
        return false;
    }
    if (names.size() > wanted) {
        error = QStringLiteral("more than one file given ('%1')").arg(names.at(1));
        return false;
    }
    if (names.isEmpty())
        return true;
    info.m_strFileName = names.at(0);
    info.m_nShellCommand = bPrintTo ? CCommandLineInfo::FilePrintTo
        : bPrint                    ? CCommandLineInfo::FilePrint
                                    : CCommandLineInfo::FileOpen;
    if (bPrintTo)
        info.m_strPrinterName = names.at(1);
    return true;
}
