#pragma once
// Facts about the machine, in the shapes the system report logs them.

#include <array>
#include <cstdint>
#include <optional>

#include <QString>

namespace gd::desktop {

inline constexpr std::uint32_t kPlatformNt = 2;
inline constexpr std::uint8_t kProductWorkstation = 1;

// The extended OS version record. On Linux: platform id 2 (the NT shape), major.minor and
// build from the kernel release ("6.1.0-18-amd64" gives 6, 1 and 0), the service-pack text
// "Linux " + the kernel release, product type workstation.
struct OsVersionInfoEx {
    std::uint32_t size = sizeof(OsVersionInfoEx);
    std::uint32_t majorVersion = 0;
    std::uint32_t minorVersion = 0;
    std::uint32_t buildNumber = 0;
    std::uint32_t platformId = 0;
    std::array<char16_t, 128> servicePack {};
    std::uint16_t servicePackMajor = 0;
    std::uint16_t servicePackMinor = 0;
    std::uint16_t suiteMask = 0;
    std::uint8_t productType = 0;
    std::uint8_t reserved = 0;
};

// Processor architecture numbers as the original platform counts them.
inline constexpr std::uint16_t kArchIntel = 0;
inline constexpr std::uint16_t kArchArm = 5;
inline constexpr std::uint16_t kArchAmd64 = 9;
inline constexpr std::uint16_t kArchArm64 = 12;
inline constexpr std::uint16_t kArchUnknown = 0xFFFF;

struct ProcessorInfo {
    std::uint16_t architecture = kArchUnknown;
    std::uint16_t level = 0; // family for Intel
    std::uint32_t type = 0; // classic number: 386, 486, 586
    std::uint32_t count = 0;
};

// Memory figures in bytes. Kept 64 bits wide: machines have more than 4 GiB.
struct MemoryStatus {
    std::uint32_t loadPercent = 0;
    std::uint64_t totalPhysical = 0;
    std::uint64_t availablePhysical = 0;
    std::uint64_t totalPageFile = 0;
    std::uint64_t availablePageFile = 0;
    std::uint64_t totalVirtual = 0;
    std::uint64_t availableVirtual = 0;
};

// The OS version with the OS's display name ("Debian GNU/Linux 12 (bookworm)"), or nothing.
struct OsDescription {
    OsVersionInfoEx version;
    QString name;
};
std::optional<OsDescription> QueryOsVersion();
ProcessorInfo QueryProcessor();
MemoryStatus QueryMemoryStatus();

// Parsers behind the queries, exposed for tests.
std::array<std::uint32_t, 3> ParseKernelRelease(const QString& release);
QString PrettyNameFromOsRelease(const QByteArray& osRelease);
MemoryStatus MemoryStatusFromMeminfo(const QByteArray& meminfo, std::uint64_t virtualSize);

} // namespace gd::desktop
