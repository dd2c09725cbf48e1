#pragma once
// The device's shortcut files (".lnk"): one line, the number of characters that follow the '#',
// a '#', the target's device path in double quotes, optionally a space and the command line:
//     40#"\Program Files\Glimmerdrift\client.exe"
// The installer writes them (DeviceInstaller.cpp) and the emulator runs those in the start-up
// folder when it starts (StartupPrograms.h). Shared by both programs.

#include <QByteArray>
#include <QString>

namespace gd::emu {

// The file's text for a shortcut to the target, ending in CR LF.
QByteArray ShortcutText(const QString& target);

// The target and command line of a shortcut file's text (its first line; the count is not
// checked). False when the text is no shortcut: no count, no '#', or no target.
bool ParseShortcut(const QByteArray& text, QString& target, QString& arguments);

} // namespace gd::emu
