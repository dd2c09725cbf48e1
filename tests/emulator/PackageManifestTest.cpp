// The install package's manifest as the device's installer reads it: what it takes, and the
// manifests it refuses whole, above all names that would reach outside the unpacked cabinet.

#include "PackageManifest.h"
#include "CaseName.h"

#include <gtest/gtest.h>

namespace {

using gd::emu::ManifestEntry;
using gd::emu::ParseManifest;

// The input mixes CRLF and LF line ends, a comment line, a blank line and a last line with no
// newline; the five expected entries show that comment and blank lines are dropped, fields are
// split on tabs, and the carriage return after Client does not end up in its field.
TEST(PackageManifestTest, TakesEveryEntryInOrder)
{
    std::vector<ManifestEntry> entries;
    ASSERT_TRUE(ParseManifest("# a comment\r\napp\tClient\r\n\r\nfile\tclient.exe\t\\Program Files\\Glimmerdrift\n"
                              "file\tsub\\lib.dll\t\\Windows\tkeep-newer\nsetup\tsetup.dll\n"
                              "shortcut\t\\Windows\\StartUp\\a.lnk\t\\Windows\\a.exe",
        entries));
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].fields, QStringList({ "app", "Client" }));
    EXPECT_EQ(entries[1].fields, QStringList({ "file", "client.exe", "\\Program Files\\Glimmerdrift" }));
    EXPECT_EQ(entries[2].fields, QStringList({ "file", "sub\\lib.dll", "\\Windows", "keep-newer" }));
    EXPECT_EQ(entries[3].fields, QStringList({ "setup", "setup.dll" }));
    EXPECT_EQ(entries[4].fields, QStringList({ "shortcut", "\\Windows\\StartUp\\a.lnk", "\\Windows\\a.exe" }));
}

// One refused manifest line, with the name that labels its test instance.
struct RefusedCase {
    const char* name;
    const char* line;
};

class RefusedManifest : public ::testing::TestWithParam<RefusedCase> { };

// Each bad line comes after two valid lines, so an empty result shows that a refusal drops the
// entries already taken, not only the bad line.
TEST_P(RefusedManifest, TakesNothingOfIt)
{
    std::vector<ManifestEntry> entries;
    EXPECT_FALSE(ParseManifest(QByteArray("app\tClient\nfile\tok.dll\t\\Windows\n") + GetParam().line, entries));
    EXPECT_TRUE(entries.empty());
}

// Each case breaks one rule: an unknown verb, a missing folder, an option other than keep-newer,
// or a name that climbs out with .. (slashes or backslashes), is absolute, is "." or is empty.
INSTANTIATE_TEST_SUITE_P(Table, RefusedManifest,
    ::testing::Values(RefusedCase { "unknown verb", "copy\ta\tb" }, RefusedCase { "file without folder", "file\ta" },
        RefusedCase { "other option", "file\ta\t\\Windows\tkeep-older" },
        RefusedCase { "file up the tree", "file\t../../home/u/.ssh/id_rsa\t\\Windows" },
        RefusedCase { "file up with backslashes", "file\t..\\secret\t\\Windows" },
        RefusedCase { "absolute file", "file\t/etc/passwd\t\\Windows" },
        RefusedCase { "setup up the tree", "setup\tsub/../../lib.so" },
        RefusedCase { "file the folder itself", "file\t.\t\\Windows" }, RefusedCase { "empty name", "setup\t" }),
    [](const ::testing::TestParamInfo<RefusedCase>& c) { return CaseName(c.param.name); });

} // namespace
