#pragma once
// The program itself as a child process: its exit code, standard output and error, and how
// long it took; its files limited in size where a test wants a nearly full disk.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/resource.h>

struct ProgramRun {
    int exitCode = -1;
    QString out; // standard output as text, trimmed
    QByteArray bytes; // standard output as it came
    QString err;
    qint64 elapsedMs = 0;
};

// How a run's files may grow: without a limit, or up to a size (a nearly full disk). Past it a
// write fails with EFBIG, or, when the signal is not ignored, the program dies of SIGXFSZ in
// the middle of writing: a crash at the worst moment.
struct FileSizeLimit {
    rlim_t bytes = RLIM_INFINITY;
    bool dieAtTheLimit = false;
};

// Runs the program (GD_PROGRAM) with the arguments and the environment plus extraEnvironment
// ("NAME=VALUE"), waits up to a minute for its end (killed after that: exit code -1).
ProgramRun RunProgram(const QStringList& arguments, const QStringList& extraEnvironment = {},
    const QString& workingFolder = {}, FileSizeLimit limit = {});

// Applies the limit in a child between fork and exec (async-signal-safe calls only).
void ApplyFileSizeLimit(const FileSizeLimit& limit);
