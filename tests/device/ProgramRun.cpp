/*
 * Runs the program as a child process and collects its exit code, its standard output (raw and as
 * trimmed text), its standard error and its time. ApplyFileSizeLimit is handed to QProcess as the
 * child modifier, so it runs in the child after fork and before exec.
 */
#include "ProgramRun.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>

#include <csignal>

// With dieAtTheLimit, SIGXFSZ keeps its default action and kills the child at the limit; otherwise
// it is ignored and the write past the limit fails instead.
void ApplyFileSizeLimit(const FileSizeLimit& limit)
{
    ::signal(SIGXFSZ, limit.dieAtTheLimit ? SIG_DFL : SIG_IGN);
    const rlimit fileSize { limit.bytes, limit.bytes };
    ::setrlimit(RLIMIT_FSIZE, &fileSize);
}

ProgramRun RunProgram(const QStringList& arguments, const QStringList& extraEnvironment, const QString& workingFolder,
    FileSizeLimit limit)
{
    QProcess process;
    process.setChildProcessModifier([limit] { ApplyFileSizeLimit(limit); });
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& entry : extraEnvironment)
        env.insert(entry.section('=', 0, 0), entry.section('=', 1));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(workingFolder);
    QElapsedTimer clock;
    clock.start();
    process.start(QStringLiteral(GD_PROGRAM), arguments);
    ProgramRun run;
    // On timeout the child is killed and reaped, and the run keeps its defaults: exit code -1 and
    // no output.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
        return run;
    }
    run.elapsedMs = clock.elapsed();
    // A crash reports the negated code, so it is told apart from a normal exit.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -process.exitCode();
    run.bytes = process.readAllStandardOutput();
    run.out = QString::fromLocal8Bit(run.bytes).trimmed();
    run.err = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    return run;
}

