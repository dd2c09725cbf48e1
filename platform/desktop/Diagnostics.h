#pragma once
// Lines the platform layer has for the program's log. The platform cannot reach the log (the
// log lives above it), so the program hands it a receiver at start-up; without one the lines
// are dropped. Levels as in the log: 1 failures and refusals, 2 notes, 3 traces.

#include <QString>

namespace gd::desktop {

using DiagnosticSink = void (*)(int level, const QString& text);

// Installs the receiver (null: none). Safe from any thread; a line being reported while the
// receiver changes goes to the old or the new one.
void SetDiagnosticSink(DiagnosticSink sink);

// Hands the line to the receiver, if there is one.
void Diagnose(int level, const QString& text);

} // namespace gd::desktop
