// The capture module builds and the install packages are carried by the program itself and
// found by type and id.

#include "BinaryResources.h"
#include "TestEnvironment.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

TEST(BinaryResources, EveryProcessorIdHoldsTheModuleBuild)
{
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
    for (const int id : { 0, -1, 132, 134, 143 })
        EXPECT_EQ(gd::resources::FindBinaryResource("BINARY", id).data(), nullptr) << id;
    EXPECT_EQ(gd::resources::FindBinaryResource("STRING", 131).data(), nullptr);
    EXPECT_EQ(gd::resources::FindBinaryResource(nullptr, 131).data(), nullptr);
}

TEST(BinaryResources, DescriptionFileIsTheApplicationManagersIniText)
{
    const QByteArrayView bytes = gd::resources::FindBinaryResource("BINARY", gd::resources::IDR_PACKAGE_DESCRIPTION);
    EXPECT_EQ(QByteArray(bytes.data(), bytes.size()),
        QByteArray("[CEAppManager]\r\n"
                   "Version      = 1.0\r\n"
                   "Component    = Glimmerdrift\r\n"
                   "\r\n"
                   "[Glimmerdrift]\r\n"
                   "Description  = Glimmerdrift\r\n"
                   "CabFiles     = setup.cab\r\n"));
}

// The Pocket PC package, read with cabextract: the cabinet holds its manifest and exactly the
// files the manifest names, the module being the capture module build.
TEST(BinaryResources, PocketPcPackageHoldsWhatItsManifestNames)
{
    const QString cabextract = QStandardPaths::findExecutable(QStringLiteral("cabextract"));
    if (cabextract.isEmpty())
        GTEST_SKIP() << "cabextract is not installed";
    const QByteArrayView package = gd::resources::FindBinaryResource("BINARY", gd::resources::IDR_PACKAGE_POCKETPC);
    ASSERT_NE(package.data(), nullptr);
    QTemporaryDir folder;
    const QString cab = folder.filePath(QStringLiteral("setup.cab"));
    QFile file(cab);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(package.data(), package.size()), package.size());
    file.close();
    const auto run = [&](const QStringList& arguments) {
        QProcess process;
        process.start(cabextract, arguments);
        EXPECT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return process.readAllStandardOutput();
    };
    std::set<QString> held;
    for (const QByteArray& line : run({ QStringLiteral("-l"), cab }).split('\n'))
        if (const QList<QByteArray> columns = line.split('|'); columns.size() == 3 && !line.startsWith(" File size"))
            held.insert(QString::fromUtf8(columns[2].trimmed()));

    std::set<QString> named { QStringLiteral("_setup.gdm") };
    bool module = false;
    for (const QByteArray& line :
        run({ QStringLiteral("-p"), QStringLiteral("-F"), QStringLiteral("_setup.gdm"), cab }).split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields[0] == "file" || fields[0] == "setup")
            named.insert(QString::fromUtf8(fields[1]));
        if (fields[0] == "file" && fields[1] == "PPCCapture.dll") {
            module = true;
            EXPECT_EQ(fields.mid(2), QList<QByteArray>({ "\\Windows", "keep-newer" }));
        }
    }
    EXPECT_TRUE(module);
    EXPECT_EQ(held, named);
    EXPECT_EQ(run({ QStringLiteral("-p"), QStringLiteral("-F"), QStringLiteral("PPCCapture.dll"), cab }),
        ReadFileBytes(QStringLiteral(GD_CAPTURE_MODULE)));
}
