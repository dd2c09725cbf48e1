/*
 * Gathers operating system, processor and memory facts from uname, /proc and os-release and puts
 * them into Windows-shaped structures. The parsing functions take text, so they work without those
 * files, and the Query functions feed them what the system provides.
 */
#include "SystemFacts.h"

#include <QFile>
#include <QRegularExpression>

#include <sys/utsname.h>
#include <unistd.h>

namespace gd::desktop {
namespace {

QByteArray ReadSmallFile(const char* path)
{
    QFile f(QString::fromLatin1(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Finds "field:" at the start of any line and scales its number from kilobytes to bytes:
// "MemTotal: 16384 kB" gives 16777216, and a missing field or file gives 0.
std::uint64_t MeminfoKb(const QByteArray& meminfo, const char* field)
{
    const QRegularExpression re(
        QStringLiteral("^%1:\\s+(\\d+)").arg(QLatin1String(field)), QRegularExpression::MultilineOption);
    const auto m = re.match(QString::fromLatin1(meminfo));
    return m.hasMatch() ? m.captured(1).toULongLong() * 1024 : 0;
}

// Bytes of address space the process has mapped (VmSize in /proc/self/status).
std::uint64_t ProcessVirtualSize()
{
    return MeminfoKb(ReadSmallFile("/proc/self/status"), "VmSize");
}

// The user part of the address space: 47 bits on x86-64 and the usual arm64 kernels.
constexpr std::uint64_t kUserAddressSpace
    = sizeof(void*) == 8 ? (std::uint64_t { 1 } << 47) : (std::uint64_t { 3 } << 30);

} // namespace

// Up to three leading numbers: "6.1.0-13-amd64" gives 6, 1, 0 and "5.15" gives 5, 15, 0; text that
// does not start with a digit gives all zeros.
std::array<std::uint32_t, 3> ParseKernelRelease(const QString& release)
{
    std::array<std::uint32_t, 3> parts {};
    const QRegularExpression re(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"));
    const auto m = re.match(release);
    for (int i = 0; i < 3 && m.hasMatch(); ++i)
        parts[static_cast<size_t>(i)] = m.captured(i + 1).toUInt();
    return parts;
}

QString PrettyNameFromOsRelease(const QByteArray& osRelease)
{
    // The double quotes are optional; with no PRETTY_NAME line, or no file at all, the name is
    // "Linux".
    const QRegularExpression re(QStringLiteral("^PRETTY_NAME=\"?([^\"\\n]*)\"?"), QRegularExpression::MultilineOption);
    const auto m = re.match(QString::fromUtf8(osRelease));
    return m.hasMatch() ? m.captured(1) : QStringLiteral("Linux");
}

std::optional<OsDescription> QueryOsVersion()
{
    struct utsname uts { };
    if (::uname(&uts) != 0)
        return std::nullopt;
    OsDescription d;
    const QString release = QString::fromLatin1(uts.release);
    const auto parts = ParseKernelRelease(release);
    d.version.majorVersion = parts[0];
    d.version.minorVersion = parts[1];
    d.version.buildNumber = parts[2];
    d.version.platformId = kPlatformNt;
    d.version.productType = kProductWorkstation;
    const QString sp = QStringLiteral("Linux ") + release;
    // Copies "Linux <release>" unit by unit but never into the last element, so a long release is
    // cut short and that element stays as initialised.
    for (qsizetype i = 0; i < sp.size() && i + 1 < static_cast<qsizetype>(d.version.servicePack.size()); ++i)
        d.version.servicePack[static_cast<size_t>(i)] = sp[i].unicode();
    QByteArray osRelease = ReadSmallFile("/etc/os-release");
    if (osRelease.isEmpty())
        osRelease = ReadSmallFile("/usr/lib/os-release");
    d.name = PrettyNameFromOsRelease(osRelease);
    return d;
}

ProcessorInfo QueryProcessor()
{
    ProcessorInfo p;
#if defined(__x86_64__)
    p.architecture = kArchAmd64;
#elif defined(__i386__)
    p.architecture = kArchIntel;
#elif defined(__aarch64__)
    p.architecture = kArchArm64;
#elif defined(__arm__)
    p.architecture = kArchArm;
#endif
#if defined(__x86_64__) || defined(__i386__)
    const QRegularExpression family(QStringLiteral("^cpu family\\s*:\\s*(\\d+)"), QRegularExpression::MultilineOption);
    const auto m = family.match(QString::fromLatin1(ReadSmallFile("/proc/cpuinfo")));
    // An unreadable cpuinfo leaves level 0. Families 3 and 4 give 386 and 486, and every other
    // family, 6 and 0 included, gives 586.
    p.level = m.hasMatch() ? static_cast<std::uint16_t>(m.captured(1).toUInt()) : 0;
    p.type = p.level == 3 ? 386 : p.level == 4 ? 486 : 586;
#endif
    const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf gives -1 on failure, and at least one processor is always reported.
    p.count = n > 0 ? static_cast<std::uint32_t>(n) : 1;
    return p;
}

MemoryStatus MemoryStatusFromMeminfo(const QByteArray& meminfo, std::uint64_t virtualSize)
{
    MemoryStatus s;
    s.totalPhysical = MeminfoKb(meminfo, "MemTotal");
    s.availablePhysical = MeminfoKb(meminfo, "MemAvailable");
    // Skipped, leaving loadPercent as constructed, when the total is missing or below the
    // available figure; 16 GiB total with 4 GiB available gives 75.
    if (s.totalPhysical > 0 && s.availablePhysical <= s.totalPhysical)
        s.loadPercent = static_cast<std::uint32_t>((s.totalPhysical - s.availablePhysical) * 100 / s.totalPhysical);
    // The paging file's counterpart is the commit limit and what is left of it.
    s.totalPageFile = MeminfoKb(meminfo, "CommitLimit");
    const std::uint64_t committed = MeminfoKb(meminfo, "Committed_AS");
    // Both differences are clamped at zero, so an over-committed system or a larger mapped size
    // reports nothing left instead of wrapping around.
    s.availablePageFile = committed < s.totalPageFile ? s.totalPageFile - committed : 0;
    s.totalVirtual = kUserAddressSpace;
    s.availableVirtual = virtualSize < kUserAddressSpace ? kUserAddressSpace - virtualSize : 0;
    return s;
}

MemoryStatus QueryMemoryStatus()
{
    return MemoryStatusFromMeminfo(ReadSmallFile("/proc/meminfo"), ProcessVirtualSize());
}

} // namespace gd::desktop
