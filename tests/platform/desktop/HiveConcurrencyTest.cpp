// Two processes writing one hive, and a writer killed at random moments.

#include "HiveFile.h"
#include "TestEnvironment.h"

#include <QProcess>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

using namespace gd::desktop;

namespace {

const QString kKey = "HKEY_CURRENT_USER\\Software\\Test";

TEST(HiveConcurrency, TwoWritersLoseNothing)
{
    ScopedTestHome home;
    const QString path = home.RegistryFolder() + "/user.reg";
    QProcess a;
    QProcess b;
    a.start(HIVE_WRITER, { path, "a", "500" });
    b.start(HIVE_WRITER, { path, "b", "500" });
    ASSERT_TRUE(a.waitForFinished(60000));
    ASSERT_TRUE(b.waitForFinished(60000));
    ASSERT_EQ(a.exitCode(), 0) << a.readAllStandardError().toStdString();
    ASSERT_EQ(b.exitCode(), 0) << b.readAllStandardError().toStdString();

    RegHive hive;
    ASSERT_EQ(HiveFile(path).Load(hive), 0);
    int missing = 0;
    for (int i = 0; i < 500; ++i)
        for (const char* prefix : { "a", "b" })
            missing += hive.Value(kKey, prefix + QString::number(i)) == nullptr;
    EXPECT_EQ(missing, 0);
}

TEST(HiveConcurrency, KilledWriterLeavesAParsableHive)
{
    ScopedTestHome home;
    const QString path = home.RegistryFolder() + "/user.reg";
    for (int round = 0; round < 20; ++round) {
        QProcess writer;
        writer.start(HIVE_WRITER, { path, "k", "0" });
        ASSERT_TRUE(writer.waitForStarted());
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + QRandomGenerator::global()->bounded(40)));
        ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
        writer.waitForFinished();
        RegHive hive;
        ASSERT_EQ(HiveFile(path).Load(hive), 0) << "round " << round;
    }
    EXPECT_EQ(HiveFile(path).Update([](RegHive& h) { h.SetValue(kKey, RegValue::FromDword("after", 1)); }), 0);
}

} // namespace
