// Glimmerdrift --capture, the program itself against a real emulator.

#include "DeviceSessionFixture.h"
#include "EmulatorFixture.h"
#include "TestEnvironment.h"

#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct ProgramRun {
    int exitCode = -1;
    QString out;
    QString err;
};

ProgramRun RunProgram(const QStringList& arguments, const QStringList& extraEnvironment = {})
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& entry : extraEnvironment)
        env.insert(entry.section('=', 0, 0), entry.section('=', 1));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(GD_PROGRAM), arguments);
    ProgramRun run;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
    run.err = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    return run;
}

} // namespace

TEST(HeadlessCapture, CapturesOnceAndPrintsThePath)
{
    ScopedTestHome home;
    EmulatorProcess emu;
    ASSERT_TRUE(emu.Start({ "--screen", "480x800" }));
    ASSERT_EQ(emu.Control("freeze on"), "ok");
    QTemporaryDir dir;
    ASSERT_EQ(emu.Control("dump " + (dir.path() + "/frame.png").toStdString()), "ok");

    const ProgramRun run = RunProgram({ "--capture", "--device", emu.Endpoint() });
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QFileInfo saved(run.out);
    EXPECT_TRUE(saved.isFile()) << run.out.toStdString();
    EXPECT_TRUE(saved.fileName().startsWith("GD_"));
    EXPECT_EQ(QImage(run.out).convertToFormat(QImage::Format_RGB32),
        QImage(dir.path() + "/frame.png").convertToFormat(QImage::Format_RGB32));
    // The session ended with the program and took its module along.
    EXPECT_FALSE(QFileInfo::exists(emu.HostPath("\\Windows\\PPCCapture.dll")));

    const QString output = dir.path() + "/shot.bmp";
    const ProgramRun copy = RunProgram({ "--capture", "--output", output, "--device", emu.Endpoint() });
    ASSERT_EQ(copy.exitCode, 0) << copy.err.toStdString();
    EXPECT_EQ(copy.out, output);
    EXPECT_EQ(QImage(output).size(), QSize(480, 800));
}

TEST(HeadlessCapture, FailsWithAMessageWhenNoDeviceAnswers)
{
    ScopedTestHome home;
    const ProgramRun run
        = RunProgram({ "--capture", "--device", "127.0.0.1:1" }, { "GLIMMERDRIFT_CAPTURE_WAIT_MS=1500" });
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(run.err.contains("no device session")) << run.err.toStdString();

    const ProgramRun bad = RunProgram({ "--capture", "--output" });
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_FALSE(bad.err.isEmpty());
}

// Two sessions on one device: this process's and a --capture run that starts while this one is
// connected and ends before its next capture, deleting the module as a session does at its end.
// Both captures succeed: this session deploys the module again.
TEST_F(DeviceSessionTest, ASecondProgramEndingUnderTheSessionBreaksNoCapture)
{
    StartDevice();
    Connect();
    const QString module = m_emu.HostPath("\\Windows\\PPCCapture.dll");
    ASSERT_TRUE(QFile::exists(module));

    const ProgramRun other = RunProgram({ "--capture", "--device", m_emu.Endpoint() });
    ASSERT_EQ(other.exitCode, 0) << other.err.toStdString();
    EXPECT_TRUE(QFileInfo(other.out).isFile()) << other.out.toStdString();
    ASSERT_FALSE(QFile::exists(module)) << "the other session took the module along";

    QString strName;
    EXPECT_TRUE(m_pConnector->CaptureScreen(0, strName)) << Log().toStdString();
    EXPECT_TRUE(QFile::exists(module));
    EXPECT_TRUE(CacheFiles().contains(strName));
}
