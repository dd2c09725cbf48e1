#pragma once
// What a device does when it starts: it runs the programs its start-up folder
// ("\Windows\StartUp") has shortcuts to (DeviceShortcut.h), in the order of the shortcuts'
// names, each as CreateProcess would start it (ProgramLauncher.h) with the shortcut's command
// line. The emulator runs them once its control channel listens, since the programs use it.

#include "DeviceFileSystem.h"
#include "DeviceState.h"

#include <QStringList>

namespace gd::emu {

// Starts the programs; returns one line for each shortcut that could not be read or whose
// program did not start (other files in the folder are passed over).
QStringList RunStartupPrograms(DeviceState& state, const device::DeviceFileSystem& files);

} // namespace gd::emu
