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

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class CPPCConnector;

namespace gd::device {

// Runs it; a QCoreApplication (or a GUI one) must exist. Returns the exit code.
int RunHeadlessCapture(const CCaptureOptions& options);

// What --capture and --record share (HeadlessRecording.h): the start-up without a window;
// `check`, which may refuse the options with a message (exit code 2) once the language
// library is loaded; the device at `device` (HOST:PORT; empty: GLIMMERDRIFT_DEVICE) and its
// session within the wait (`timeoutSeconds`, 0: the default); then `work` with the session,
// whose result is the exit code. The session ends before the log closes.
int RunWithDeviceSession(const QString& device, int timeoutSeconds,
    const std::function<bool(CCommandLineMessage&)>& check, const std::function<int(CPPCConnector&)>& work);

// A message of the language library as one line on standard error.
void PrintCommandLineMessage(std::uint32_t textId, QStringList arguments = {});
// The same only when standard error is a terminal: progress is for a person watching.
void PrintProgressMessage(std::uint32_t textId, QStringList arguments = {});
// A saved file's path as a line on standard output, at once.
void PrintSavedPath(const QString& path);
// Where the log is, for "see ..."; the reason there is none when there is none.
QString LogPlace();

} // namespace gd::device
