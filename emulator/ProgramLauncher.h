#pragma once
// Starts a device program: the program file lives in the device file system and is run as a
// child process with the device environment (DeviceEnvironment.h) and the command line as its
// one argument. The child shows up in the device's process list. The file is opened without
// following links, checked (a regular file with the owner's execute bit) and executed through
// that same descriptor (fexecve), so a link or file put at its name meanwhile never runs.
//
// "\Windows\wceload.exe", the device's installer, is built in: while no device file of that
// name exists it runs ceemu-wceload from the emulator's own folder (DeviceInstaller.cpp).

#include "DeviceFileSystem.h"
#include "DeviceState.h"

#include <string>

namespace gd::emu {

// 0 and the device process id, or a Win32 error (ERROR_FILE_NOT_FOUND, ERROR_BAD_EXE_FORMAT).
DWORD LaunchDeviceProgram(DeviceState& state, const device::DeviceFileSystem& files, const std::u16string& program,
    const std::u16string& commandLine, std::uint32_t& pid);

} // namespace gd::emu
