// Glimmerdrift --help: the usage lines, what the program does, its options, exit codes and
// environment. The words come from the language library; the option names and the layout are
// the program's.

#include "ProgramCommandLine.h"

#include "StringTable.h"
#include "UIResourceIds.h"

#include <cstdint>
#include <utility>

namespace {

constexpr qsizetype kWidth = 79; // a terminal's 80 columns less the cursor's
// Where the descriptions start in each section.
constexpr qsizetype kOptionColumn = 24;
constexpr qsizetype kExitCodeColumn = 6;
constexpr qsizetype kVariableColumn = 26;

// `text` folded at spaces into lines of at most kWidth, the first starting at column
// `firstColumn` (already filled by the caller), the others indented to `indent`.
QString Wrap(const QString& text, qsizetype firstColumn, qsizetype indent)
{
    QString out;
    qsizetype column = firstColumn;
    bool lineStart = true;
    for (const QString& word : text.split(' ', Qt::SkipEmptyParts)) {
        if (!lineStart && column + 1 + word.size() > kWidth) {
            out += '\n' + QString(indent, ' ');
            column = indent;
            lineStart = true;
        }
        if (!lineStart) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        lineStart = false;
    }
    return out + '\n';
}

// "  TERM    description" with the description at `column`, or on the next line when the
// term leaves no room.
QString Row(const QString& term, std::uint32_t textId, qsizetype column)
{
    QString row = QStringLiteral("  ") + term;
    if (row.size() + 2 > column)
        row += '\n' + QString(column, ' ');
    else
        row += QString(column - row.size(), ' ');
    return row + Wrap(LoadString(textId), column, column);
}

QString Section(
    std::uint32_t headingId, qsizetype column, std::initializer_list<std::pair<const char*, std::uint32_t>> rows)
{
    QString out = '\n' + LoadString(headingId) + '\n';
    for (const auto& [term, textId] : rows)
        out += Row(QString::fromUtf8(term), textId, column);
    return out;
}

} // namespace

QString ProgramHelpText(const QString& programName)
{
    const QString usage = LoadString(ids::IDS_CMD_USAGE) + ' ';
    const QString indent(usage.size(), ' ');
    const QString captureIndent(usage.size() + programName.size() + 1, ' ');
    QString out = usage + programName + QStringLiteral(" [FILE]\n");
    out += indent + programName + QStringLiteral(" /p FILE | /pt FILE PRINTER\n");
    out += indent + programName + QStringLiteral(" --capture [-o FILE|-] [--format bmp|gif|jpg|png] [--count N]\n");
    out += captureIndent + QStringLiteral("[--interval MS] [--device HOST:PORT] [--timeout S]\n");
    out += indent + programName + QStringLiteral(" --record FILE.png|FILE.gif [--duration S] [--rate N]\n");
    out += captureIndent + QStringLiteral("[--device HOST:PORT] [--timeout S]\n");
    out += indent + programName + QStringLiteral(" --help | --version\n\n");
    out += Wrap(LoadString(ids::IDS_CMD_ABOUT), 0, 0);
    out += Section(ids::IDS_CMD_OPTIONS, kOptionColumn,
        {
            { "FILE", ids::IDS_CMD_OPT_FILE },
            { "/p FILE", ids::IDS_CMD_OPT_PRINT },
            { "/pt FILE PRINTER", ids::IDS_CMD_OPT_PRINT_TO },
            { "--capture", ids::IDS_CMD_OPT_CAPTURE },
            { "-o, --output FILE|-", ids::IDS_CMD_OPT_OUTPUT },
            { "--format FORMAT", ids::IDS_CMD_OPT_FORMAT },
            { "--count N", ids::IDS_CMD_OPT_COUNT },
            { "--interval MS", ids::IDS_CMD_OPT_INTERVAL },
            { "--record FILE", ids::IDS_CMD_OPT_RECORD },
            { "--duration S", ids::IDS_CMD_OPT_DURATION },
            { "--rate N", ids::IDS_CMD_OPT_RATE },
            { "--device HOST:PORT", ids::IDS_CMD_OPT_DEVICE },
            { "--timeout S", ids::IDS_CMD_OPT_TIMEOUT },
            { "-h, --help", ids::IDS_CMD_OPT_HELP },
            { "-v, --version", ids::IDS_CMD_OPT_VERSION },
        });
    out += Section(ids::IDS_CMD_EXIT_CODES, kExitCodeColumn,
        {
            // The numbers of ProgramExitCode.
            { "0", ids::IDS_CMD_EXIT_OK },
            { "1", ids::IDS_CMD_EXIT_FAILED },
            { "2", ids::IDS_CMD_EXIT_USAGE },
            { "3", ids::IDS_CMD_EXIT_PRINT_FAILED },
            { "4", ids::IDS_CMD_EXIT_NO_DEVICE },
        });
    out += Section(ids::IDS_CMD_ENVIRONMENT, kVariableColumn,
        {
            { "GLIMMERDRIFT_DEVICE", ids::IDS_CMD_ENV_DEVICE },
            { "GLIMMERDRIFT_CAPTURE_WAIT_MS", ids::IDS_CMD_ENV_WAIT },
            { "GLIMMERDRIFT_REGISTRY", ids::IDS_CMD_ENV_REGISTRY },
            { "LC_ALL, LC_MESSAGES, LANG", ids::IDS_CMD_ENV_LANGUAGE },
        });
    return out;
}
