#pragma once
// Glimmerdrift --record FILE.png|FILE.gif [--duration S] [--rate N] (ProgramCommandLine.h): the
// session as --capture sets it up (HeadlessCapture.h), then a frame every 1/N s through the
// same capture path as live mode (PNG, so every pixel arrives as the device drew it), into a
// recording (RecordingWriter.h) written beside FILE and put in FILE's place when it ends.
// It ends after --duration seconds, on SIGINT (Ctrl+C) or SIGTERM, when the device stops
// answering, when the screen changes its size or when writing fails; in every case the
// frames so far are kept as a playable FILE (its path goes to standard output) or nothing is
// left, and standard error says which and why. Exit codes (ProgramExitCode): 0 recorded to
// the end or ended by the user; 1 cut short by the device, the screen or the disk, or
// nothing saved; 2 bad command line; 4 no device within the wait.

#include "ProgramCommandLine.h"

namespace gd::device {

// Runs it; a QCoreApplication must exist. Returns the exit code.
int RunHeadlessRecording(const CRecordOptions& options);

} // namespace gd::device
