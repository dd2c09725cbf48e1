#pragma once
// The setup routines' failure log: text lines appended to the device file "\log.txt".

#include <string>

namespace gd::setup {

// Appends the line and CR LF. The device has no seek, so the file is read and written again
// whole; a log that cannot be written is passed over.
void AppendSetupLog(const std::string& line);

} // namespace gd::setup
