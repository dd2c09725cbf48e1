#pragma once
// Where the screenshots of `Glimmerdrift --capture` go, and in which format: the rules behind
// --format and --output, checked before the device is asked for anything.
//   --format names a save format by its extension without the dot (bmp, png, gif, jpg, jpeg;
//   any case). Without it the format is the one of --output's extension, else the FormatIndex
//   setting.
//   --output FILE: FILE's extension must be one the program writes (the message lists them)
//   and fit --format; a FILE without an extension gets the format's. With --count above 1 the
//   files are numbered before the extension: shot.png gives shot-1.png, shot-2.png, ...
//   "-" is standard output; no --output keeps the capture cache's own names.
// Extensions and messages come from the language library, which must be loaded.

#include "CommandLineInfo.h"
#include "ProgramCommandLine.h"

#include <QString>

namespace gd::device {

struct CaptureTargets {
    int formatIndex = -1; // the session's save format; -1: the FormatIndex setting
    QString output; // as resolved: absolute with its extension, "-", or empty
    bool ToStandardOutput() const { return output == QLatin1String("-"); }
    bool InCaptureCache() const { return output.isEmpty(); }
    // The file for screenshot `number` (1-based) of `count`; only for a named output.
    QString FileFor(int number, int count) const;
};

// False with the message (exit code 2) when the options ask for a format or name the
// program cannot write.
bool ResolveCaptureTargets(const CCaptureOptions& options, CaptureTargets& targets, CCommandLineMessage& error);

// Moves a screenshot from the capture cache to where it was asked for: FILE (replaced
// whole or left as it was, never half written) or standard output. The cache file is
// removed once the copy is complete; on failure it stays and false comes back.
bool DeliverCapture(const QString& cacheFile, const QString& target);

} // namespace gd::device
