// The capture module builds and the install packages are carried by the program itself and
// found by type and id.

#include "BinaryResources.h"
#include "TestEnvironment.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <set>

TEST(BinaryResources, EveryProcessorIdHoldsTheModuleBuild)
{
    // GD_CAPTURE_MODULE is the path of the built capture module, and each listed id must hold a
    // byte-for-byte copy of it.
    const QByteArray module = ReadFileBytes(QStringLiteral(GD_CAPTURE_MODULE));
    ASSERT_FALSE(module.isEmpty());
    for (const int id : { 131, 133, 135, 137, 138, 142 }) {
        const QByteArrayView bytes = gd::resources::FindBinaryResource("BINARY", id);
        ASSERT_NE(bytes.data(), nullptr) << id;
        EXPECT_TRUE(bytes == module) << id;
    }
}

TEST(BinaryResources, OtherIdsAndTypesAreNotFound)
{
    // The ids next to the module ids, along with 0 and -1, find nothing; a null data pointer is
    // how absence shows.
    for (const int id : { 0, -1, 132, 134, 143 })
        EXPECT_EQ(gd::resources::FindBinaryResource("BINARY", id).data(), nullptr) << id;
    EXPECT_EQ(gd::resources::FindBinaryResource("STRING", 131).data(), nullptr);
    // The type must match too, and a null type is answered with nothing rather than a failure.
    EXPECT_EQ(gd::resources::FindBinaryResource(nullptr, 131).data(), nullptr);
}

TEST(BinaryResources, DescriptionFileIsTheApplicationManagersIniText)
{
    const QByteArrayView bytes = gd::resources::FindBinaryResource("BINARY", gd::resources::IDR_PACKAGE_DESCRIPTION);
    // The text is compared whole, CRLF line endings and column padding included.
    EXPECT_EQ(QByteArray(bytes.data(), bytes.size()),
        QByteArray("[CEAppManager]\r\n"
                   "Version      = 1.0\r\n"
                   "Component    = Glimmerdrift\r\n"
                   "\r\n"
                   "[Glimmerdrift]\r\n"
                   "Description  = Glimmerdrift\r\n"
                   "CabFiles     = setup.cab\r\n"));
}

namespace {

// Manifest lines are tab-separated: first a kind, then, for file and setup lines, the name of a
// file in the cabinet.
struct PackageCase {
    const char* name;
    int id;
    QByteArray manifest; // as the package holds it
    std::map<QString, QString> files; // name in the cabinet -> the build it holds
};

class Packages : public ::testing::TestWithParam<PackageCase> { };

} // namespace

// Each package, read with cabextract: the cabinet holds exactly its manifest and the files the
// manifest names, each the build it stands for.
TEST_P(Packages, HoldWhatTheirManifestsName)
{
    const PackageCase& c = GetParam();
    // The check needs the external cabextract tool, and it is skipped rather than failed when the
    // tool is missing.
    const QString cabextract = QStandardPaths::findExecutable(QStringLiteral("cabextract"));
    if (cabextract.isEmpty())
        GTEST_SKIP() << "cabextract is not installed";
    const QByteArrayView package = gd::resources::FindBinaryResource("BINARY", c.id);
    ASSERT_NE(package.data(), nullptr);
    QTemporaryDir folder;
    const QString cab = folder.filePath(QStringLiteral("setup.cab"));
    QFile file(cab);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(package.data(), package.size()), package.size());
    file.close();
    // Runs cabextract with the given arguments and waits up to 10 seconds. It expects exit code 0,
    // shows the error output if not, and returns the standard output.
    const auto run = [&](const QStringList& arguments) {
        QProcess process;
        process.start(cabextract, arguments);
        EXPECT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return process.readAllStandardOutput();
    };
    const auto extract = [&](const QString& name) {
        // -p writes the one file matched by -F to standard output, so its bytes come back without
        // being written to disk.
        return run({ QStringLiteral("-p"), QStringLiteral("-F"), name, cab });
    };
    std::set<QString> held;
    // In the -l listing, entries have three columns separated by |, with the name last; the column
    // heading line, which starts with File size, is skipped.
    for (const QByteArray& line : run({ QStringLiteral("-l"), cab }).split('\n'))
        if (const QList<QByteArray> columns = line.split('|'); columns.size() == 3 && !line.startsWith(" File size"))
            held.insert(QString::fromUtf8(columns[2].trimmed()));

    const QByteArray manifest = extract(QStringLiteral("_setup.gdm"));
    EXPECT_EQ(manifest, c.manifest);
    std::set<QString> named { QStringLiteral("_setup.gdm") };
    // Only file and setup lines name a cabinet entry, in their second field; app and shortcut
    // lines add none. The manifest itself is counted by name.
    for (const QByteArray& line : manifest.split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields[0] == "file" || fields[0] == "setup")
            named.insert(QString::fromUtf8(fields[1]));
    }
    // Equal sets mean the cabinet holds nothing the manifest does not name and lacks nothing that
    // it does.
    EXPECT_EQ(held, named);
    for (const auto& [name, build] : c.files)
        EXPECT_EQ(extract(name), ReadFileBytes(build)) << name.toStdString();
}

// The name generator uses each case's name, so the results show which package failed.
INSTANTIATE_TEST_SUITE_P(Resources, Packages,
    ::testing::Values(PackageCase { "PocketPc139", gd::resources::IDR_PACKAGE_POCKETPC,
                          "app\tZELT Glimmerdrift\n"
                          "file\tPPCCapture.dll\t\\Windows\tkeep-newer\n"
                          "setup\tSetupDLL.dll\n",
                          { { QStringLiteral("PPCCapture.dll"), QStringLiteral(GD_CAPTURE_MODULE) },
                              { QStringLiteral("SetupDLL.dll"), QStringLiteral(GD_POCKETPC_SETUP) } } },
        PackageCase { "Smartphone140", gd::resources::IDR_PACKAGE_SMARTPHONE,
            "app\tZELT Glimmerdrift\n"
            "file\tGlimmerdriftSP.exe\t\\Program Files\\Glimmerdrift\n"
            "file\tSetupDLL.dll\t\\Program Files\\Glimmerdrift\n"
            "shortcut\t\\Windows\\StartUp\\Glimmerdrift.lnk\t\\Program Files\\Glimmerdrift\\GlimmerdriftSP.exe\n"
            "setup\tSetupDLL.dll\n",
            { { QStringLiteral("GlimmerdriftSP.exe"), QStringLiteral(GD_PHONE_CLIENT) },
                { QStringLiteral("SetupDLL.dll"), QStringLiteral(GD_SMARTPHONE_SETUP) } } }),
    [](const ::testing::TestParamInfo<PackageCase>& c) { return std::string(c.param.name); });
