/*
 * Checks the system report written to the log: the operating-system text built from version
 * fields, the names for processor types and code pages, the IsVistaOrLater rule, and the lines
 * ReportSystemInfo and ListDLLs write at each log level. Version fills a version record field by
 * field, so each case states only what it varies. ReportLog sets the module-list switch, opens the
 * global log on a fresh file, runs both reports on a new application object and returns the
 * non-empty lines.
 */
#include "SystemReport.h"
#include "GlimmerdriftApp.h"
#include "LogStream.h"
#include "RegistrySettings.h"
#include "TestEnvironment.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using gd::desktop::OsVersionInfoEx;

// Copies the service pack text up to its terminating zero, writing at most size - 1 characters, so
// longer texts are cut.
OsVersionInfoEx Version(std::uint32_t platform, std::uint32_t major, std::uint32_t minor, std::uint32_t build,
    const char16_t* sp, std::uint8_t productType)
{
    OsVersionInfoEx v;
    v.platformId = platform;
    v.majorVersion = major;
    v.minorVersion = minor;
    v.buildNumber = build;
    v.productType = productType;
    for (size_t i = 0; sp[i] && i + 1 < v.servicePack.size(); ++i)
        v.servicePack[i] = sp[i];
    return v;
}

// The expected texts keep the double space left by an empty service pack and the product name
// placed straight after the build. Platform 1 shows only the low 16 bits of the build (0x07CE =
// 1998). An unknown platform lists the raw numbers, and a given distribution name replaces the
// version name.
TEST(SystemReport, OsTexts)
{
    using SystemReport::FormatOsText;
    EXPECT_EQ(FormatOsText(Version(2, 5, 1, 2600, u"Service Pack 3", 1), {}, true, {}),
        QString("Windows XP version: 5.1 Service Pack 3 (Build 2600)Professional"));
    EXPECT_EQ(FormatOsText(Version(2, 6, 1, 7601, u"", 1), {}, true, {}),
        QString("Windows Vista or Windows Server \"Longhorn\" version: 6.1  (Build 7601)Professional"));
    EXPECT_EQ(FormatOsText(Version(2, 10, 0, 19045, u"", 3), {}, true, {}),
        QString("Unknown version: 10.0  (Build 19045)Server"));
    EXPECT_EQ(FormatOsText(Version(2, 4, 0, 1381, u"", 1), {}, false, "winnt"),
        QString("Windows NT 4 version: 4.0  (Build 1381)Workstation"));
    EXPECT_EQ(
        FormatOsText(Version(2, 5, 0, 2195, u"", 2), {}, true, {}), QString("Windows 2000 version: 5.0  (Build 2195)"));
    EXPECT_EQ(FormatOsText(Version(1, 4, 10, 0x0A0A07CE, u"", 0), {}, false, {}),
        QString("Windows 95/98/Me version: 4.10.1998"));
    EXPECT_EQ(FormatOsText(Version(3, 1, 2, 70000, u"", 0), {}, false, {}),
        QString("Unknown PlatformId: 3  (major: 1   minor: 2   build: 70000)"));
    EXPECT_EQ(FormatOsText(Version(2, 6, 1, 0, u"Linux 6.1.0-18-amd64", 1), "Debian GNU/Linux 12 (bookworm)", true, {}),
        QString("Debian GNU/Linux 12 (bookworm) version: 6.1 Linux 6.1.0-18-amd64 (Build 0)Professional"));
}

TEST(SystemReport, ProcessorTypesAndCodePageNames)
{
    // On platform 2, level 5 names the Pentium type and level 6 gives "Unknown: 6". Platform 1
    // still gives the Pentium name at level 6.
    gd::desktop::ProcessorInfo intel { gd::desktop::kArchIntel, 5, 586, 1 };
    EXPECT_EQ(SystemReport::ProcessorTypeText(Version(2, 5, 1, 0, u"", 1), intel), QString("PROCESSOR_INTEL_PENTIUM"));
    intel.level = 6;
    EXPECT_EQ(SystemReport::ProcessorTypeText(Version(2, 5, 1, 0, u"", 1), intel), QString("Unknown: 6"));
    EXPECT_EQ(SystemReport::ProcessorTypeText(Version(1, 4, 10, 0, u"", 0), intel), QString("PROCESSOR_INTEL_PENTIUM"));
    const gd::desktop::ProcessorInfo amd64 { gd::desktop::kArchAmd64, 6, 586, 2 };
    // The amd64 record yields plain "Unknown".
    EXPECT_EQ(SystemReport::ProcessorTypeText(Version(2, 6, 1, 0, u"", 1), amd64), QString("Unknown"));
    // Of these two code pages only 1252 has a name; 1251 gives an empty text.
    EXPECT_EQ(SystemReport::CodePageName(1252), QString("ANSI"));
    EXPECT_EQ(SystemReport::CodePageName(1251), QString());
}

TEST(SystemReport, VistaRule)
{
    // IsVistaOrLater needs both the extended flag and a major version of 6. ReportSystemInfo
    // refills the version from the Linux host, after which the check passes again.
    CGlimmerdriftApp app;
    app.m_osVersion = Version(2, 5, 1, 2600, u"", 1);
    app.m_bExtendedVersion = true;
    EXPECT_FALSE(app.IsVistaOrLater());
    app.m_osVersion.majorVersion = 6;
    EXPECT_TRUE(app.IsVistaOrLater());
    app.m_bExtendedVersion = false;
    EXPECT_FALSE(app.IsVistaOrLater());
    app.ReportSystemInfo(); // the Linux host
    EXPECT_TRUE(app.IsVistaOrLater());
}

class ReportLog : public ::testing::Test {
protected:
    // Removing the file first keeps earlier runs out of it, and closing the log before reading
    // makes the file hold every line.
    QStringList Run(std::uint16_t level, bool listDlls)
    {
        theSettings.SetBool(SettingId::ListLoadedDLLs, listDlls);
        const QString path = m_home.Root() + "/report.log";
        QFile::remove(path);
        theLog.Open(path, level, -1);
        CGlimmerdriftApp app;
        app.ReportSystemInfo();
        app.ListDLLs();
        theLog.Close();
        QStringList lines = QString::fromUtf8(ReadFileBytes(path)).split("\r\n");
        // Drops the empty strings left by the CRLF split, including the last one.
        lines.removeAll(QString());
        return lines;
    }
    ScopedTestHome m_home;
};

// At level 3 with the switch off there are 14 lines. They are five time-stamped report lines, six
// memory lines of digits with no time stamp, the code page line, and the begin and end lines of
// the module list.
TEST_F(ReportLog, LinesInOrderAtLevelThree)
{
    const QStringList lines = Run(3, false);
    const char* const starts[]
        = { "OS: ", "Architecture: ", "Number of processors: ", "Processortype: ", "Percentage of memory in use:    " };
    ASSERT_EQ(lines.size(), 14) << lines.join('\n').toStdString();
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(lines[i].contains(" : " + QString(starts[i]))) << lines[i].toStdString();
#if defined(__x86_64__)
    // Only checked on x86_64, where the report has no name for the architecture number.
    EXPECT_TRUE(lines[1].endsWith(" : Architecture: unknown: 9"));
#endif
    const char* const block[]
        = { "bytes of physical memory:    ", "free physical memory bytes:  ", "bytes of paging file:        ",
              "free bytes of paging file:   ", "user bytes of address space: ", "free user bytes:             " };
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(
            QRegularExpression("^" + QRegularExpression::escape(block[i]) + "\\d+$").match(lines[5 + i]).hasMatch())
            << lines[5 + i].toStdString();
    EXPECT_TRUE(lines[11].startsWith("code page:                   "));
    EXPECT_TRUE(lines[12].endsWith(" : CGlimmerdriftApp::ListDLLs - begin")); // only begin and end with the switch off
    EXPECT_TRUE(lines[13].endsWith(" : CGlimmerdriftApp::ListDLLs - end"));
}

// Below level 3 the reports write nothing, even with the module list switched on.
TEST_F(ReportLog, NothingBelowLevelThree)
{
    EXPECT_TRUE(Run(1, true).isEmpty());
    EXPECT_TRUE(Run(2, true).isEmpty());
}

TEST_F(ReportLog, ModuleListNamesOurLibrariesWithVersions)
{
    const QStringList lines = Run(3, true);
    // Each module line ends with the file and its version in brackets. Both the program's own
    // library and the Qt core library must be listed.
    const QRegularExpression own(R"(/libglimmerdrift-core\.so[.\d]*: \[2\.1\.\d+\.\d+\]$)");
    const QRegularExpression qt(R"( : /.*libQt6Core\.so[.\d]*: \[6\.\d+\.\d+\.\d+\]$)");
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return own.match(l).hasMatch(); }))
        << lines.join('\n').toStdString();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return qt.match(l).hasMatch(); }));
}

} // namespace
