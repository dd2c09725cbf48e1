// Two processes writing one hive, and a writer killed at random moments.

#include "HiveFile.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

using namespace gd::desktop;

namespace {

const QString kKey = "HKEY_CURRENT_USER\\Software\\Test";

// How many updates a writer that rewrites forever (count 0) has finished: update i writes the
// number i into the value <prefix><i % 50>. 0 while the hive does not load.
std::uint32_t FinishedUpdates(const QString& path, const QString& prefix)
{
    RegHive hive;
    if (HiveFile(path).Load(hive) != 0)
        return 0;
    std::uint32_t finished = 0;
    for (int i = 0; i < 50; ++i) {
        const RegValue* value = hive.Value(kKey, prefix + QString::number(i));
        if (value && value->data.size() == 4)
            finished = std::max(finished, qFromLittleEndian<std::uint32_t>(value->data.constData()) + 1);
    }
    return finished;
}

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
        // Each round's writer has its own value names, so its progress shows in the hive. It is
        // killed as soon as it finished a random number of updates: the kill lands somewhere
        // in the update that follows.
        const QString prefix = QStringLiteral("r%1_").arg(round);
        const std::uint32_t updates = 1 + QRandomGenerator::global()->bounded(4u);
        QProcess writer;
        writer.start(HIVE_WRITER, { path, prefix, "0" });
        ASSERT_TRUE(writer.waitForStarted());
        EXPECT_TRUE(WaitUntil([&] { return FinishedUpdates(path, prefix) >= updates; })) << "round " << round;
        ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
        writer.waitForFinished();
        RegHive hive;
        ASSERT_EQ(HiveFile(path).Load(hive), 0) << "round " << round;
    }
    EXPECT_EQ(HiveFile(path).Update([](RegHive& h) { h.SetValue(kKey, RegValue::FromDword("after", 1)); }), 0);
}

} // namespace
