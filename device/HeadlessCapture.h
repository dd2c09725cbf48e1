#pragma once
// Glimmerdrift --capture [--output FILE] [--device HOST:PORT]: start-up without a window,
// a session with the device (waiting a bounded time for it to become active), one capture,
// the saved file's path on standard output. Exit code 0 on success; otherwise a message on
// standard error and a non-zero code.

namespace gd::device {

// True when the command line asks for a headless capture.
bool IsHeadlessCaptureCommand(int argc, char** argv);

// Runs it; a QCoreApplication (or a GUI one) must exist. Returns the exit code.
int RunHeadlessCapture(int argc, char** argv);

} // namespace gd::device
