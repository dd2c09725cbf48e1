/*
 * Turns operating-system, processor, memory and code-page facts into level-3 log lines, and logs
 * the version of each loaded module on request. The SystemReport functions only build text from
 * values passed in, while the application methods do the queries. ReportSystemInfo stores the
 * version record and the extended flag on the application before it checks the log level, so those
 * members are set even when nothing gets logged.
 */
#include "SystemReport.h"

#include "CodePage.h"
#include "GlimmerdriftApp.h"
#include "LoadedModules.h"
#include "LogStream.h"
#include "Registry.h"
#include "RegistrySettings.h"

namespace SystemReport {

QString WindowsSystemName(std::uint32_t major, std::uint32_t minor)
{
    // For major 5 the minor number picks one of three names, and any other minor gives "Unknown".
    // Major 6 ignores the minor number, and majors outside 3 to 6 give "Unknown".
    switch (major) {
    case 3:
        return "Windows NT 3.51";
    case 4:
        return "Windows NT 4";
    case 5:
        return minor == 0 ? "Windows 2000" : minor == 1 ? "Windows XP" : minor == 2 ? "Windows 2003 Server" : "Unknown";
    case 6:
        return "Windows Vista or Windows Server \"Longhorn\"";
    default:
        return "Unknown";
    }
}

QString FormatOsText(
    const gd::desktop::OsVersionInfoEx& v, const QString& systemName, bool extended, const QString& productOptions)
{
    const QString servicePack = QString::fromUtf16(v.servicePack.data());
    // Platform 1 takes its own format and prints only the low 16 bits of the build number, so a
    // build of 0x040A0950 prints as 2384.
    if (v.platformId == 1)
        return QString::asprintf("Windows 95/98/Me version: %d.%d.%d", int(v.majorVersion), int(v.minorVersion),
            int(v.buildNumber & 0xFFFF));
    // Any platform that is neither 1 nor NT prints its raw fields, with the build number in full.
    if (v.platformId != gd::desktop::kPlatformNt)
        return QString::asprintf("Unknown PlatformId: %d  (major: %d   minor: %d   build: %d)", int(v.platformId),
            int(v.majorVersion), int(v.minorVersion), int(v.buildNumber));
    const QString name = systemName.isEmpty() ? WindowsSystemName(v.majorVersion, v.minorVersion) : systemName;
    // For example, name "Windows XP", version 5.1, service pack "Service Pack 2" and build 2600
    // give "Windows XP version: 5.1 Service Pack 2 (Build 2600)".
    QString text = QString("%1 version: %2.%3 %4 (Build %5)")
                       .arg(name)
                       .arg(int(v.majorVersion))
                       .arg(int(v.minorVersion))
                       .arg(servicePack)
                       .arg(int(v.buildNumber & 0xFFFF));
    // The extended record's productType decides the suffix: 1 gives "Workstation" before major 5
    // and "Professional" from then on, 3 gives "Server", and any other value adds nothing. Without
    // the record, the registry text is compared case-insensitively.
    if (extended) {
        if (v.productType == 1)
            text += v.majorVersion < 5 ? "Workstation" : "Professional";
        else if (v.productType == 3)
            text += "Server";
    } else if (productOptions.compare("WINNT", Qt::CaseInsensitive) == 0) {
        text += "Workstation";
    } else if (productOptions.compare("SERVERNT", Qt::CaseInsensitive) == 0) {
        text += "Server";
    }
    return text;
}

QString ProcessorTypeText(const gd::desktop::OsVersionInfoEx& v, const gd::desktop::ProcessorInfo& p)
{
    auto byNumber = [](std::uint32_t n, std::uint32_t i386, std::uint32_t i486, std::uint32_t i586) -> QString {
        if (n == i386)
            return "PROCESSOR_INTEL_386";
        if (n == i486)
            return "PROCESSOR_INTEL_486";
        if (n == i586)
            return "PROCESSOR_INTEL_PENTIUM";
        return QString::asprintf("Unknown: %d", int(n));
    };
    // On NT with an Intel processor the level is matched against 3, 4 and 5. On platform 1 the
    // type is matched against 386, 486 and 586.
    if (v.platformId == gd::desktop::kPlatformNt && p.architecture == gd::desktop::kArchIntel)
        return byNumber(p.level, 3, 4, 5);
    if (v.platformId == 1)
        return byNumber(p.type, 386, 486, 586);
    return "Unknown";
}

QString CodePageName(unsigned codePage)
{
    // An unlisted code page gives an empty name, so its report line ends with the number and a
    // space.
    switch (codePage) {
    case 1200:
        return "UNICODE";
    case 1250:
        return "EASTEUR";
    case 1252:
        return "ANSI";
    case 932:
        return "JAPAN";
    default:
        return {};
    }
}

} // namespace SystemReport

namespace {

// A line of the report that continues the block: no prefix, no size check.
template <typename... Parts> void BlockLine(const Parts&... parts)
{
    // Each part is streamed in order at level 3, then the block line is closed.
    theLog.SetLineLevel(3);
    (theLog << ... << parts);
    theLog.EndBlockLine();
}

} // namespace

void CGlimmerdriftApp::ReportSystemInfo()
{
    using namespace SystemReport;
    const auto os = gd::desktop::QueryOsVersion();
    m_bExtendedVersion = os.has_value();
    // When the query fails, the stored version is cleared and nothing is reported.
    if (!os) {
        m_osVersion = {};
        return;
    }
    m_osVersion = os->version;
    m_bModernHost = true;
    if (theLog.GetLogLevel() < 3)
        return; // nothing would pass the filter; skip the queries

    QString productOptions;
    if (!m_bExtendedVersion)
        if (auto v = gd::desktop::RegQueryValue(gd::desktop::RegRoot::LocalMachine,
                "SYSTEM\\CurrentControlSet\\Control\\ProductOptions", "ProductType"))
            productOptions
                = QString::fromUtf16(reinterpret_cast<const char16_t*>(v->data.constData()), v->data.size() / 2)
                      .section(QChar(0), 0, 0);
    // These queries run only when level-3 lines pass the filter.
    const auto cpu = gd::desktop::QueryProcessor();
    const auto mem = gd::desktop::QueryMemoryStatus();
    const unsigned codePage = gd::desktop::AnsiCodePage();

    CLogLine(theLog, 3, true) << "OS: " << FormatOsText(m_osVersion, os->name, m_bExtendedVersion, productOptions);
    if (cpu.architecture == gd::desktop::kArchIntel)
        CLogLine(theLog, 3, true) << "Architecture: INTEL";
    else
        CLogLine(theLog, 3, true) << "Architecture: unknown: " << std::uint32_t { cpu.architecture };
    CLogLine(theLog, 3, true) << "Number of processors: " << cpu.count;
    CLogLine(theLog, 3, true) << "Processortype: " << ProcessorTypeText(m_osVersion, cpu);
    CLogLine(theLog, 3, true) << "Percentage of memory in use:    " << mem.loadPercent;
    // The memory sizes continue the block begun by the memory-load line.
    BlockLine("bytes of physical memory:    ", mem.totalPhysical);
    BlockLine("free physical memory bytes:  ", mem.availablePhysical);
    BlockLine("bytes of paging file:        ", mem.totalPageFile);
    BlockLine("free bytes of paging file:   ", mem.availablePageFile);
    BlockLine("user bytes of address space: ", mem.totalVirtual);
    BlockLine("free user bytes:             ", mem.availableVirtual);
    BlockLine("code page:                   ", std::uint32_t { codePage }, " ", CodePageName(codePage));
}

void CGlimmerdriftApp::ListDLLs()
{
    const CLogScope trace("CGlimmerdriftApp::ListDLLs");
    // The setting defaults to 1 in the settings table, so modules are listed unless a hive turns
    // it off.
    if (theSettings.GetBool(SettingId::ListLoadedDLLs))
        gd::desktop::EnumerateLoadedModules([](const QString& path) {
            LogModuleVersion(path);
            return true;
        });
}

void CGlimmerdriftApp::LogModuleVersion(const QString& path)
{
    // A module without a product version gets no line.
    const auto v = gd::desktop::ModuleProductVersion(path);
    if (!v)
        return;
    // Prints the four version parts separated by dots, such as "[5.1.2600.0]".
    CLogLine(theLog, 3, true) << path << ": [" << std::uint32_t { (*v)[0] } << '.' << std::uint32_t { (*v)[1] } << '.'
                              << std::uint32_t { (*v)[2] } << '.' << std::uint32_t { (*v)[3] } << ']';
}
