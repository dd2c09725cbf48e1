#pragma once
// The device's own folders and files in the host folder that stands for its "\": every device
// type has the standard folders, whatever the root held when the emulator started. The device
// registry lives beside the root, not in it (EmulatorOptions::registry).

#include "DeviceFileSystem.h"
#include "EmulatorOptions.h"

#include <QString>

#include <array>

namespace gd::emu {

// Made when missing, in this order (a folder before the folders in it).
inline constexpr std::array<const char16_t*, 5> kStandardFolders = {
    u"\\Windows",
    u"\\Windows\\StartUp",
    u"\\My Documents",
    u"\\Program Files",
    u"\\Temp",
};

// Makes the standard folders that are missing (existing ones and their contents are kept)
// and, on a phone edition, the phone library "\Windows\Phone.dll", the file the desktop looks
// for. False with a message naming the path that could not be made.
bool PrepareDeviceRoot(const device::DeviceFileSystem& files, const EmulatorOptions& options, QString& message);

// The registry file a root held at its top before the registry moved out of it.
inline constexpr const char* kRootRegistryFileName = "registry.reg";

// Makes sure the registry's hive exists. A root that still holds its registry at the top (the
// earlier layout) keeps it: that file is moved to the hive while no hive exists. A missing hive
// is then made empty, so from the first start on a "registry.reg" in the root is an ordinary
// device file that grants nothing. False with a message when the hive cannot be made.
bool PrepareDeviceRegistry(const EmulatorOptions& options, QString& message);

} // namespace gd::emu
