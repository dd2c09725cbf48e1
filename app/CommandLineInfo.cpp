/*
 * Turns the arguments after the program name into one shell command, and turns a command-line
 * message into text. ParseShellCommand first sorts each argument into a print verb, an unknown
 * dash option or a name, and checks the counts only after the loop. CommandLineMessageText fills
 * the loaded text's placeholders from the message's arguments.
 */
#include "CommandLineInfo.h"

#include "StringTable.h"
#include "UIResourceIds.h"

namespace {

CCommandLineMessage Error(std::uint32_t textId, QStringList arguments = {})
{
    return { textId, std::move(arguments) };
}

} // namespace

QString CommandLineMessageText(const CCommandLineMessage& message)
{
    const QString text = LoadString(message.m_nTextId);
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Only a digit 1 to 9 right after '%' is a placeholder. With the text "File %1 %3" and one
        // argument "a.txt", the result is "File a.txt %3": index 2 is out of range, so the '%' is
        // copied and the '3' follows on the next pass.
        if (c == '%' && i + 1 < text.size() && text.at(i + 1) >= '1' && text.at(i + 1) <= '9') {
            const qsizetype index = text.at(i + 1).unicode() - '1';
            if (index < message.m_arguments.size()) {
                result += message.m_arguments.at(index);
                ++i;
                continue;
            }
        }
        result += c;
    }
    return result;
}

bool ParseShellCommand(const QStringList& arguments, CCommandLineInfo& info, CCommandLineMessage& error)
{
    info = CCommandLineInfo();
    QStringList names;
    bool bPrint = false;
    bool bPrintTo = false;
    for (const QString& argument : arguments) {
        // The verbs are matched before the dash test, so "-p" is an unknown option and "/x" is
        // kept as a name.
        if (argument.compare(QLatin1String("/p"), Qt::CaseInsensitive) == 0) {
            bPrint = true;
        } else if (argument.compare(QLatin1String("/pt"), Qt::CaseInsensitive) == 0) {
            bPrintTo = true;
        } else if (argument.startsWith('-')) {
            error = Error(ids::IDS_CMD_ERR_UNKNOWN_OPTION, { argument });
            return false;
        } else {
            names << argument;
        }
    }
    if (bPrint && bPrintTo) {
        error = Error(ids::IDS_CMD_ERR_BOTH_PRINT_VERBS);
        return false;
    }
    // With /pt the file and the printer are both names. Otherwise one name is allowed.
    const qsizetype wanted = bPrintTo ? 2 : 1;
    if ((bPrint || bPrintTo) && names.size() != wanted) {
        error = Error(bPrintTo ? ids::IDS_CMD_ERR_PRINT_TO_NEEDS : ids::IDS_CMD_ERR_PRINT_NEEDS);
        return false;
    }
    // Without a verb, "a b" gives 2 names against 1 wanted, and the error quotes "b".
    if (names.size() > wanted) {
        error = Error(ids::IDS_CMD_ERR_SECOND_FILE, { names.at(1) });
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
