/*
 * Turns argv into a CProgramCommandLine by running QCommandLineParser over a fixed option set,
 * then picking one action in a fixed order: help, version, record, capture, and otherwise the
 * shell command from the positional arguments. Each mode's reader refuses the other mode's
 * options, checks that given values are non-empty and numbers in range, and makes file names
 * absolute against the start folder. Every failure comes back as a CCommandLineMessage, a string
 * id plus the words to insert.
 */
#include "ProgramCommandLine.h"

#include "StringTable.h"
#include "UIResourceIds.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDir>

#include <array>

namespace {

// Every option of the program. Their descriptions stay empty here: the help is made from the
// language library (ProgramHelpText), never by the parser.
struct ProgramOptions {
    // The short name goes first, so names().last() is always the long spelling that messages show,
    // such as "--help".
    QCommandLineOption help { QStringList { "h", "help" } };
    QCommandLineOption version { QStringList { "v", "version" } };
    QCommandLineOption capture { QStringLiteral("capture") };
    QCommandLineOption output { QStringList { "o", "output" }, {}, QStringLiteral("FILE") };
    QCommandLineOption format { QStringLiteral("format"), {}, QStringLiteral("FORMAT") };
    QCommandLineOption count { QStringLiteral("count"), {}, QStringLiteral("N") };
    QCommandLineOption interval { QStringLiteral("interval"), {}, QStringLiteral("MS") };
    QCommandLineOption device { QStringLiteral("device"), {}, QStringLiteral("HOST:PORT") };
    QCommandLineOption timeout { QStringLiteral("timeout"), {}, QStringLiteral("S") };
    QCommandLineOption record { QStringLiteral("record"), {}, QStringLiteral("FILE") };
    QCommandLineOption duration { QStringLiteral("duration"), {}, QStringLiteral("S") };
    QCommandLineOption rate { QStringLiteral("rate"), {}, QStringLiteral("N") };

    // The one list given to the parser and scanned by ParserError; an option left out here would
    // be reported as unknown.
    QList<QCommandLineOption> All() const
    {
        return { help, version, capture, output, format, count, interval, device, timeout, record, duration, rate };
    }
    // The options that mean something only with --capture (the last two also with --record).
    std::array<const QCommandLineOption*, 6> CaptureOrDevice() const
    {
        // FirstSet names the first one set in this order, not in the order typed: "--device h:1
        // --count 2" reports "--count".
        return { &output, &format, &count, &interval, &device, &timeout };
    }
    // The options of --capture that --record does not take, and the reverse.
    std::array<const QCommandLineOption*, 4> CaptureOnly() const { return { &output, &format, &count, &interval }; }
    std::array<const QCommandLineOption*, 2> RecordOnly() const { return { &duration, &rate }; }
};

// "-o" or "--output", as a user types the name.
QString Spelled(const QString& name)
{
    // "o" gives "-o", "output" gives "--output".
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

CCommandLineMessage Error(std::uint32_t textId, QStringList arguments = {})
{
    return { textId, std::move(arguments) };
}

// Why QCommandLineParser refused the line, as one of our messages: an unknown option, a value
// missing at the end of the line, or a value given to an option that takes none.
CCommandLineMessage ParserError(const QCommandLineParser& parser, const ProgramOptions& options, const QStringList& args)
{
    // Only the first unknown name is reported, spelled with its dashes.
    if (const QStringList unknown = parser.unknownOptionNames(); !unknown.isEmpty())
        return Error(ids::IDS_CMD_ERR_UNKNOWN_OPTION, { Spelled(unknown.first()) });
    for (const QCommandLineOption& option : options.All()) {
        for (const QString& name : option.names()) {
            // A value option as the very last argument had nothing to take, so "--count" at the
            // end gives IDS_CMD_ERR_NO_VALUE. The size check keeps the program's name, args[0],
            // out of the match.
            if (!option.valueName().isEmpty() && args.size() > 1 && args.last() == Spelled(name))
                return Error(ids::IDS_CMD_ERR_NO_VALUE, { args.last() });
        }
    }
    // mid(1) skips the program's name; the part before "=" is reported, so "--capture=yes" gives
    // "--capture".
    for (const QString& argument : args.mid(1)) {
        if (argument.startsWith(QLatin1String("--")) && argument.contains('='))
            return Error(ids::IDS_CMD_ERR_TAKES_NO_VALUE, { argument.section('=', 0, 0) });
    }
    // Fallback: the parser's own error text becomes the argument of the unknown-option message.
    return Error(ids::IDS_CMD_ERR_UNKNOWN_OPTION, { parser.errorText() });
}

// A whole number from `low` to `high`; `number` keeps its default when the option is absent.
bool ReadNumber(const QCommandLineParser& parser, const QCommandLineOption& option, int low, int high, int& number,
    CCommandLineMessage& error)
{
    // When the option is absent, `number` keeps its value, so the struct defaults, such as a count
    // of 1, stay.
    if (!parser.isSet(option))
        return true;
    const QString value = parser.value(option);
    bool ok = false;
    // Base 10 only; "abc", "1.5" or a value beyond int fail here and get the same message as
    // out-of-range numbers. "--count 0" is outside 1 to 10000 and gives "--count", "1", "10000",
    // "0".
    const int read = value.toInt(&ok, 10);
    if (!ok || read < low || read > high) {
        error = Error(ids::IDS_CMD_ERR_NUMBER,
            { Spelled(option.names().last()), QString::number(low), QString::number(high), value });
        return false;
    }
    number = read;
    return true;
}

QString Absolute(const QString& startFolder, const QString& name)
{
    // Relative names resolve under startFolder, absolute ones stay, and cleanPath removes "." and
    // ".." steps: "/data/run" with "../a.png" gives "/data/a.png".
    return QDir::cleanPath(QDir(startFolder).absoluteFilePath(name));
}

// No positional argument and no empty value among the options given.
bool CheckValues(const QCommandLineParser& parser, std::initializer_list<const QCommandLineOption*> options,
    CCommandLineMessage& error)
{
    // Capture and record take no positional argument, so the first one is reported.
    if (const QStringList extra = parser.positionalArguments(); !extra.isEmpty()) {
        error = Error(ids::IDS_CMD_ERR_UNEXPECTED, { extra.first() });
        return false;
    }
    for (const QCommandLineOption* option : options) {
        // A set option with an empty value, as in -o "", counts as missing. Numbers need no entry
        // here, because an empty number fails ReadNumber's conversion.
        if (parser.isSet(*option) && parser.value(*option).isEmpty()) {
            error = Error(ids::IDS_CMD_ERR_NO_VALUE, { Spelled(option->names().last()) });
            return false;
        }
    }
    return true;
}

// The first option of `options` that is set, as the user spells it; empty when none is.
template <std::size_t N>
QString FirstSet(const QCommandLineParser& parser, const std::array<const QCommandLineOption*, N>& options)
{
    for (const QCommandLineOption* option : options)
        if (parser.isSet(*option))
            return Spelled(option->names().last());
    return {};
}

bool ReadCaptureOptions(const QCommandLineParser& parser, const ProgramOptions& options, const QString& startFolder,
    CCaptureOptions& capture, CCommandLineMessage& error)
{
    if (const QString recordOnly = FirstSet(parser, options.RecordOnly()); !recordOnly.isEmpty()) {
        error = Error(ids::IDS_CMD_ERR_RECORD_ONLY, { recordOnly });
        return false;
    }
    if (!CheckValues(parser, { &options.output, &options.format, &options.device }, error))
        return false;
    // The checks stop at the first bad number. Only the interval may be 0.
    if (!ReadNumber(parser, options.count, 1, CCaptureOptions::kMaxCount, capture.m_nCount, error)
        || !ReadNumber(parser, options.interval, 0, CCaptureOptions::kMaxIntervalMs, capture.m_nIntervalMs, error)
        || !ReadNumber(parser, options.timeout, 1, CCaptureOptions::kMaxTimeoutSeconds, capture.m_nTimeoutSeconds,
            error))
        return false;
    const QString output = parser.value(options.output);
    // "-" stays as the marker for standard output and an empty value stays empty; only a real name
    // is made absolute.
    capture.m_strOutput = output.isEmpty() || output == QLatin1String("-") ? output : Absolute(startFolder, output);
    // Several screenshots cannot share standard output: "--count 3 -o -" gives
    // IDS_CMD_ERR_STDOUT_COUNT with "3". This check needs m_nCount, which ReadNumber has already
    // filled.
    if (capture.m_strOutput == QLatin1String("-") && capture.m_nCount > 1) {
        error = Error(ids::IDS_CMD_ERR_STDOUT_COUNT, { QString::number(capture.m_nCount) });
        return false;
    }
    capture.m_strFormat = parser.value(options.format);
    capture.m_strDevice = parser.value(options.device);
    return true;
}

bool ReadRecordOptions(const QCommandLineParser& parser, const ProgramOptions& options, const QString& startFolder,
    CRecordOptions& record, CCommandLineMessage& error)
{
    // A line with both --record and --capture gets here, because --record is tested first.
    if (parser.isSet(options.capture)) {
        error = Error(ids::IDS_CMD_ERR_CAPTURE_OR_RECORD);
        return false;
    }
    if (const QString captureOnly = FirstSet(parser, options.CaptureOnly()); !captureOnly.isEmpty()) {
        error = Error(ids::IDS_CMD_ERR_CAPTURE_ONLY, { captureOnly });
        return false;
    }
    if (!CheckValues(parser, { &options.record, &options.device }, error))
        return false;
    // The timeout uses the capture limit of 600 seconds.
    if (!ReadNumber(parser, options.duration, 1, CRecordOptions::kMaxDurationSeconds, record.m_nDurationSeconds, error)
        || !ReadNumber(parser, options.rate, 1, CRecordOptions::kMaxRate, record.m_nRate, error)
        || !ReadNumber(parser, options.timeout, 1, CCaptureOptions::kMaxTimeoutSeconds, record.m_nTimeoutSeconds, error))
        return false;
    const QString file = parser.value(options.record);
    // The ending is checked on the name as typed, in any case: "clip.GIF" passes, "clip.jpg"
    // fails. CheckValues has already refused an empty name.
    if (!file.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)
        && !file.endsWith(QLatin1String(".gif"), Qt::CaseInsensitive)) {
        error = Error(ids::IDS_CMD_ERR_RECORD_NAME, { file });
        return false;
    }
    record.m_strFile = Absolute(startFolder, file);
    record.m_strDevice = parser.value(options.device);
    return true;
}

} // namespace

bool ParseProgramCommandLine(
    const QStringList& arguments, const QString& startFolder, CProgramCommandLine& line, CCommandLineMessage& error)
{
    line = CProgramCommandLine();
    const ProgramOptions options;
    QCommandLineParser parser;
    parser.addOptions(options.All());
    // On failure, ParserError works out the cause from the parser and the raw arguments.
    if (!parser.parse(arguments)) {
        error = ParserError(parser, options, arguments);
        return false;
    }
    // Help and version come before everything else and skip all other checks, so "--help --count
    // 0" still shows the help.
    if (parser.isSet(options.help)) {
        line.m_nAction = CProgramCommandLine::ShowHelp;
        return true;
    }
    if (parser.isSet(options.version)) {
        line.m_nAction = CProgramCommandLine::ShowVersion;
        return true;
    }
    if (parser.isSet(options.record)) {
        line.m_nAction = CProgramCommandLine::Record;
        return ReadRecordOptions(parser, options, startFolder, line.m_record, error);
    }
    if (parser.isSet(options.capture)) {
        line.m_nAction = CProgramCommandLine::Capture;
        return ReadCaptureOptions(parser, options, startFolder, line.m_capture, error);
    }
    // Without a command, record-only options are reported before capture options.
    if (const QString recordOnly = FirstSet(parser, options.RecordOnly()); !recordOnly.isEmpty()) {
        error = Error(ids::IDS_CMD_ERR_RECORD_ONLY, { recordOnly });
        return false;
    }
    // --device and --timeout serve --record too; the message names the command they came with first.
    if (const QString captureOnly = FirstSet(parser, options.CaptureOrDevice()); !captureOnly.isEmpty()) {
        error = Error(ids::IDS_CMD_ERR_CAPTURE_ONLY, { captureOnly });
        return false;
    }
    CCommandLineInfo& shell = line.m_shell;
    // By this point every option is either refused or handled, so only positional arguments
    // remain.
    if (!ParseShellCommand(parser.positionalArguments(), shell, error))
        return false;
    if (!shell.m_strFileName.isEmpty())
        shell.m_strFileName = Absolute(startFolder, shell.m_strFileName);
    // /pt prints into a file when the printer's name ends in .pdf (PrinterSetup.h).
    if (shell.m_strPrinterName.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        shell.m_strPrinterName = Absolute(startFolder, shell.m_strPrinterName);
    return true;
}
