/*
 * Checks how DynamicLibrary maps DLL names to shared-object names and how it loads them. Results
 * are errno-style numbers: 0 on success, ENOENT for a library that cannot be found, and ENOEXEC
 * for a file that is not a loadable object.
 */
#include "DynamicLibrary.h"
#include "TestEnvironment.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>

using gd::desktop::DynamicLibrary;

namespace {

TEST(DynamicLibrary, MapsWindowsNames)
{
    // A bare name ending in .dll, in any case, becomes lib plus the lowercased stem plus .so; a
    // name already in .so form and a name with a directory pass through unchanged.
    const std::pair<const char*, const char*> cases[] = {
        { "RAPI.DLL", "librapi.so" },
        { "Glimmerdrift_EN.dll", "libglimmerdrift_en.so" },
        { "libz.so.1", "libz.so.1" },
        { "/opt/x/RAPI.DLL", "/opt/x/RAPI.DLL" },
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(DynamicLibrary::MapLibraryName(in), QString(out)) << in;
}

TEST(DynamicLibrary, LoadsFindsSymbolsAndReportsErrors)
{
    DynamicLibrary lib;
    EXPECT_EQ(lib.Load("libz.so.1"), 0);
    EXPECT_NE(lib.Symbol("zlibVersion"), nullptr);
    EXPECT_EQ(lib.Symbol("noSuchSymbol"), nullptr);
    lib.Unload();
    EXPECT_FALSE(lib.IsLoaded());

    // The same object is loaded again after Unload, and a failed load reports its errno value.
    EXPECT_EQ(lib.Load("NOSUCHLIB.DLL"), ENOENT);
    ScopedTestHome home;
    const QString notALibrary = home.Root() + "/fake.so";
    QFile f(notALibrary);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not an ELF file");
    f.close();
    // A file holding plain text is found but cannot be loaded, so it gives ENOEXEC rather than
    // ENOENT, and the loader's own message is kept.
    EXPECT_EQ(lib.Load(notALibrary), ENOEXEC);
    EXPECT_FALSE(lib.LastLoaderMessage().isEmpty());
}

} // namespace
