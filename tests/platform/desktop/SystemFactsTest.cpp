/*
 * Checks the desktop system-fact parsers on literal text, then lists the modules loaded into this
 * test process and reads their product versions, starting with the test program itself.
 */
#include "SystemFacts.h"
#include "LoadedModules.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace gd::desktop;

namespace {

TEST(SystemFacts, KernelReleaseNumbers)
{
    using R = std::array<std::uint32_t, 3>;
    EXPECT_EQ(ParseKernelRelease("6.1.0-18-amd64"), (R { 6, 1, 0 }));
    EXPECT_EQ(ParseKernelRelease("5.15.133.1-microsoft-standard-WSL2"), (R { 5, 15, 133 }));
    EXPECT_EQ(ParseKernelRelease("4.19"), (R { 4, 19, 0 }));
    EXPECT_EQ(ParseKernelRelease("weird"), (R { 0, 0, 0 }));
}

TEST(SystemFacts, PrettyName)
{
    EXPECT_EQ(PrettyNameFromOsRelease("NAME=\"Debian\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"),
        QString("Debian GNU/Linux 12 (bookworm)"));
    EXPECT_EQ(PrettyNameFromOsRelease("PRETTY_NAME=Plain\n"), QString("Plain"));
    // Text with no PRETTY_NAME line falls back to Linux; quoted values lose their quotes, and
    // unquoted ones are kept as they are.
    EXPECT_EQ(PrettyNameFromOsRelease(""), QString("Linux"));
}

TEST(SystemFacts, MemoryFiguresFromMeminfo)
{
    const QByteArray meminfo = "MemTotal:       1000 kB\nMemFree:         100 kB\nMemAvailable:    250 kB\n"
                               "CommitLimit:     2000 kB\nCommitted_AS:    500 kB\n";
    const MemoryStatus s = MemoryStatusFromMeminfo(meminfo, 4096);
    EXPECT_EQ(s.totalPhysical, 1000u * 1024);
    EXPECT_EQ(s.availablePhysical, 250u * 1024);
    // Load uses MemAvailable, not MemFree: (1000 - 250) / 1000 is 75 percent. The free page file
    // is CommitLimit less Committed_AS, 2000 - 500 = 1500 kB, and each kB figure is scaled by
    // 1024.
    EXPECT_EQ(s.loadPercent, 75u);
    EXPECT_EQ(s.totalPageFile, 2000u * 1024);
    EXPECT_EQ(s.availablePageFile, 1500u * 1024);
    // Used virtual space is exactly the second argument, 4096.
    EXPECT_EQ(s.totalVirtual - s.availableVirtual, 4096u);
}

TEST(LoadedModules, ListsProgramFirstAndReadsOurVersionNote)
{
    QStringList modules;
    EnumerateLoadedModules([&](const QString& path) {
        modules << path;
        return true;
    });
    ASSERT_FALSE(modules.isEmpty());
    EXPECT_TRUE(modules.first().endsWith("/desktop_tests"));

    const auto own = ModuleProductVersion(modules.first());
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ((*own)[0], 2);
    EXPECT_EQ((*own)[1], 1);

    // A system library without our note: the digits of its real file name.
    const auto qt
        = std::find_if(modules.begin(), modules.end(), [](const QString& m) { return m.contains("libQt6Core"); });
    ASSERT_NE(qt, modules.end());
    const auto qtVersion = ModuleProductVersion(*qt);
    ASSERT_TRUE(qtVersion.has_value());
    EXPECT_EQ((*qtVersion)[0], 6);
    // A file that does not exist yields no version at all, rather than zeros.
    EXPECT_EQ(ModuleProductVersion("/nonexistent/libnothing.so"), std::nullopt);
}

} // namespace
