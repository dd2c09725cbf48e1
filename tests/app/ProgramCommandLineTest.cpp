// The program's command line read into what it asks for, and its messages.

#include "ProgramCommandLine.h"
#include "StringTable.h"
#include "UIResourceIds.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Fixed start folder handed to the parser. Every relative file name in the expectations below is
// resolved against it, so "pic.png" becomes "/home/u/work/pic.png" and "../pic.png" becomes
// "/home/u/pic.png".
const QString kStart = QStringLiteral("/home/u/work");

// Everything one parse produces: the success flag, the parsed line on success, and on failure the
// message id with the arguments that fill it.
struct Read {
    bool ok = false;
    CProgramCommandLine line;
    CCommandLineMessage error;
};

// Puts a program name first, so the cases list only the arguments after it. The empty case expects
// FileNew, so this first element is never taken as a file name.
Read ReadLine(QStringList arguments)
{
    arguments.prepend(QStringLiteral("Glimmerdrift"));
    Read read;
    read.ok = ParseProgramCommandLine(arguments, kStart, read.line, read.error);
    return read;
}

// Each case gives arguments and the expected shell command, file and printer. No arguments means a
// new file, a bare name opens it, /P prints it and /pt prints it to the next argument. "Office
// Laser" is kept as written, while "out/Printed.PDF" comes back resolved against the start folder.
TEST(CommandLine, ShellCommandsTakeNamesFromTheStartFolder)
{
    const struct {
        QStringList arguments;
        CCommandLineInfo::ShellCommand command;
        const char* file;
        const char* printer;
    } cases[] = {
        { {}, CCommandLineInfo::FileNew, "", "" },
        { { "pic.png" }, CCommandLineInfo::FileOpen, "/home/u/work/pic.png", "" },
        { { "../pic.png" }, CCommandLineInfo::FileOpen, "/home/u/pic.png", "" },
        { { "/tmp/pic.png" }, CCommandLineInfo::FileOpen, "/tmp/pic.png", "" },
        { { "/P", "a.png" }, CCommandLineInfo::FilePrint, "/home/u/work/a.png", "" },
        { { "/pt", "a.png", "Office Laser" }, CCommandLineInfo::FilePrintTo, "/home/u/work/a.png", "Office Laser" },
        { { "/pt", "a.png", "out/Printed.PDF" }, CCommandLineInfo::FilePrintTo, "/home/u/work/a.png",
            "/home/u/work/out/Printed.PDF" },
    };
    for (const auto& c : cases) {
        // Names the running case in any failure output, since one test body runs all cases.
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const Read read = ReadLine(c.arguments);
        // Streams the message id on failure, so a rejected line shows which rule refused it.
        ASSERT_TRUE(read.ok) << read.error.m_nTextId;
        EXPECT_EQ(read.line.m_nAction, CProgramCommandLine::RunProgram);
        EXPECT_EQ(read.line.m_shell.m_nShellCommand, c.command);
        EXPECT_EQ(read.line.m_shell.m_strFileName, c.file);
        EXPECT_EQ(read.line.m_shell.m_strPrinterName, c.printer);
    }
}

// With --capture alone every option keeps its default: empty texts, one shot, no interval and no
// timeout. All options are then given before --capture, which shows that order does not matter.
// The output name is resolved against the start folder, while format and device stay as written.
TEST(CommandLine, CaptureOptions)
{
    Read read = ReadLine({ "--capture" });
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.line.m_nAction, CProgramCommandLine::Capture);
    const CCaptureOptions& defaults = read.line.m_capture;
    EXPECT_TRUE(defaults.m_strOutput.isEmpty() && defaults.m_strFormat.isEmpty() && defaults.m_strDevice.isEmpty());
    EXPECT_EQ(defaults.m_nCount, 1);
    EXPECT_EQ(defaults.m_nIntervalMs, 0);
    EXPECT_EQ(defaults.m_nTimeoutSeconds, 0);

    read = ReadLine({ "-o", "shots/shot.png", "--format", "PNG", "--count", "3", "--interval", "200", "--device",
        "[::1]:5000", "--timeout", "600", "--capture" });
    ASSERT_TRUE(read.ok) << read.error.m_nTextId;
    const CCaptureOptions& all = read.line.m_capture;
    EXPECT_EQ(all.m_strOutput, "/home/u/work/shots/shot.png");
    EXPECT_EQ(all.m_strFormat, "PNG");
    EXPECT_EQ(all.m_nCount, 3);
    EXPECT_EQ(all.m_nIntervalMs, 200);
    EXPECT_EQ(all.m_strDevice, "[::1]:5000");
    EXPECT_EQ(all.m_nTimeoutSeconds, 600);

    // "-" means standard output. It is kept literally instead of being resolved as a file, whether
    // it is given as a separate value or after "=".
    for (const QStringList& toStandardOutput : { QStringList { "--capture", "-o", "-" }, { "--capture", "--output=-" } })
        EXPECT_EQ(ReadLine(toStandardOutput).line.m_capture.m_strOutput, "-");
}

// --record takes its file from the next argument. Duration and rate read 0 when absent, and
// options may come before or after the verb.
TEST(CommandLine, RecordOptions)
{
    Read read = ReadLine({ "--record", "clip.GIF" });
    ASSERT_TRUE(read.ok) << read.error.m_nTextId;
    EXPECT_EQ(read.line.m_nAction, CProgramCommandLine::Record);
    EXPECT_EQ(read.line.m_record.m_strFile, "/home/u/work/clip.GIF");
    EXPECT_EQ(read.line.m_record.m_nDurationSeconds, 0);
    EXPECT_EQ(read.line.m_record.m_nRate, 0);

    read = ReadLine({ "--duration", "20", "--rate", "5", "--record", "../clip.png", "--device", "127.0.0.1:9", "--timeout",
        "3" });
    ASSERT_TRUE(read.ok) << read.error.m_nTextId;
    const CRecordOptions& all = read.line.m_record;
    EXPECT_EQ(all.m_strFile, "/home/u/clip.png");
    EXPECT_EQ(all.m_nDurationSeconds, 20);
    EXPECT_EQ(all.m_nRate, 5);
    EXPECT_EQ(all.m_strDevice, "127.0.0.1:9");
    EXPECT_EQ(all.m_nTimeoutSeconds, 3);
}

// Help and version switches decide the action wherever they stand, even next to other verbs and
// options, and the line still parses successfully.
TEST(CommandLine, HelpAndVersionWinOverEverythingElse)
{
    const std::pair<QStringList, CProgramCommandLine::Action> cases[] = {
        { { "--help" }, CProgramCommandLine::ShowHelp },
        { { "-h" }, CProgramCommandLine::ShowHelp },
        { { "--capture", "--count", "3", "--help" }, CProgramCommandLine::ShowHelp },
        { { "/p", "a.png", "-h" }, CProgramCommandLine::ShowHelp },
        { { "--version" }, CProgramCommandLine::ShowVersion },
        { { "-v", "pic.png" }, CProgramCommandLine::ShowVersion },
    };
    for (const auto& [arguments, action] : cases) {
        const Read read = ReadLine(arguments);
        EXPECT_TRUE(read.ok) << arguments.join(' ').toStdString();
        EXPECT_EQ(read.line.m_nAction, action) << arguments.join(' ').toStdString();
    }
}

// Each case gives a rejected line, the message id and the arguments that fill the message. Number
// errors carry the option, the lowest value, the highest value and the given text, so "--count 0"
// yields {"--count","1","10000","0"}. Writing to "-" together with a count of 2 is refused.
// Capture-only and record-only options are refused under the other action or under none.
TEST(CommandLine, WhatIsWrongWithALine)
{
    const struct {
        QStringList arguments;
        std::uint32_t textId;
        QStringList filling;
    } cases[] = {
        { { "--frobnicate" }, ids::IDS_CMD_ERR_UNKNOWN_OPTION, { "--frobnicate" } },
        { { "-x" }, ids::IDS_CMD_ERR_UNKNOWN_OPTION, { "-x" } },
        { { "--capture", "--output" }, ids::IDS_CMD_ERR_NO_VALUE, { "--output" } },
        { { "--capture", "-o" }, ids::IDS_CMD_ERR_NO_VALUE, { "-o" } },
        { { "--capture", "--device=" }, ids::IDS_CMD_ERR_NO_VALUE, { "--device" } },
        { { "--capture=yes" }, ids::IDS_CMD_ERR_TAKES_NO_VALUE, { "--capture" } },
        { { "--capture", "--count", "0" }, ids::IDS_CMD_ERR_NUMBER, { "--count", "1", "10000", "0" } },
        { { "--capture", "--count", "two" }, ids::IDS_CMD_ERR_NUMBER, { "--count", "1", "10000", "two" } },
        { { "--capture", "--interval", "-1" }, ids::IDS_CMD_ERR_NUMBER, { "--interval", "0", "86400000", "-1" } },
        { { "--capture", "--timeout", "601" }, ids::IDS_CMD_ERR_NUMBER, { "--timeout", "1", "600", "601" } },
        { { "--capture", "pic.png" }, ids::IDS_CMD_ERR_UNEXPECTED, { "pic.png" } },
        { { "--capture", "-o", "-", "--count", "2" }, ids::IDS_CMD_ERR_STDOUT_COUNT, { "2" } },
        { { "-o", "shot.png" }, ids::IDS_CMD_ERR_CAPTURE_ONLY, { "--output" } },
        { { "pic.png", "--timeout", "5" }, ids::IDS_CMD_ERR_CAPTURE_ONLY, { "--timeout" } },
        { { "/p", "/pt", "a.png" }, ids::IDS_CMD_ERR_BOTH_PRINT_VERBS, {} },
        { { "/pt", "a.png" }, ids::IDS_CMD_ERR_PRINT_TO_NEEDS, {} },
        { { "a.png", "b.png" }, ids::IDS_CMD_ERR_SECOND_FILE, { "b.png" } },
        { { "--record", "clip.bmp" }, ids::IDS_CMD_ERR_RECORD_NAME, { "clip.bmp" } },
        { { "--record", "clip.png", "--capture" }, ids::IDS_CMD_ERR_CAPTURE_OR_RECORD, {} },
        { { "--record", "clip.png", "--count", "2" }, ids::IDS_CMD_ERR_CAPTURE_ONLY, { "--count" } },
        { { "--record", "clip.png", "--rate", "31" }, ids::IDS_CMD_ERR_NUMBER, { "--rate", "1", "30", "31" } },
        { { "--record", "clip.png", "--duration", "0" }, ids::IDS_CMD_ERR_NUMBER, { "--duration", "1", "86400", "0" } },
        { { "--capture", "--duration", "5" }, ids::IDS_CMD_ERR_RECORD_ONLY, { "--duration" } },
        { { "--rate", "5" }, ids::IDS_CMD_ERR_RECORD_ONLY, { "--rate" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const Read read = ReadLine(c.arguments);
        // Asserted rather than expected, because the error fields only mean something when the
        // parse failed.
        ASSERT_FALSE(read.ok);
        EXPECT_EQ(read.error.m_nTextId, c.textId);
        EXPECT_EQ(read.error.m_arguments, c.filling);
    }
}

// The text is the library's, filled in one pass: what an argument holds is never read as a
// place to fill.
TEST(CommandLine, MessagesAreFilledInOnePass)
{
    // One-entry table standing in as the string source for this test. The "(100%)" checks that a
    // lone percent sign is left as it is.
    const std::map<std::uint32_t, QString> table = {
        { ids::IDS_CMD_ERR_NUMBER, QStringLiteral("%1 wants %2 to %3, not %4 (100%)") },
    };
    // The source is asked for each message id, and ids not in the table give an empty text.
    SetStringSource([&table](std::uint32_t id) {
        const auto it = table.find(id);
        return it == table.end() ? QString() : it->second;
    });
    // The argument values "%4" and "%2" land in the text verbatim and are not substituted again.
    EXPECT_EQ(CommandLineMessageText({ ids::IDS_CMD_ERR_NUMBER, { "--count", "1", "%4", "%2" } }),
        "--count wants 1 to %4, not %2 (100%)");
    // Places with no argument to fill keep their markers.
    EXPECT_EQ(CommandLineMessageText({ ids::IDS_CMD_ERR_NUMBER, { "--count" } }), "--count wants %2 to %3, not %4 (100%)");
    // With the source cleared, every id gives an empty text. Clearing it also stops the lambda,
    // which refers to the local table, from being kept after the test ends.
    SetStringSource({});
    EXPECT_EQ(CommandLineMessageText({ ids::IDS_CMD_ERR_NUMBER, { "--count" } }), "");
}

} // namespace
