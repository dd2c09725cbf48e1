#pragma once
// Glimmerdrift --capture (ProgramCommandLine.h): the start-up without a window, a session with
// the device through the same link and transfer as the window's Capture
// (CPPCConnector::CaptureScreen), a bounded wait for the device, then --count screenshots
// --interval apart, each saved where CaptureTargets.h says and its path printed on standard
// output, one a line, as soon as it is saved (nothing is printed when standard output carries
// the picture itself).
// The wait is --timeout seconds, else GLIMMERDRIFT_CAPTURE_WAIT_MS, else 20 s. When it passes
// the address is tried once more, directly, and the message says what answered there.
// Standard error carries the messages (in the user's language), the session's hints and waits
// (ConsoleSessionUI.h), and progress lines when it is a terminal. Exit codes: ProgramExitCode.

#include "ProgramCommandLine.h"

namespace gd::device {

// Runs it; a QCoreApplication (or a GUI one) must exist. Returns the exit code.
int RunHeadlessCapture(const CCaptureOptions& options);

} // namespace gd::device
