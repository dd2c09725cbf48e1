#pragma once
// How device code finds the device it runs on. The emulator sets these variables in its own
// process (for modules it loads) and hands them to every device program it starts.

namespace gd::device {

inline constexpr const char* kEnvRoot = "GLIMMERDRIFT_DEVICE_ROOT"; // host folder of "\"
inline constexpr const char* kEnvScreen = "GLIMMERDRIFT_DEVICE_SCREEN"; // framebuffer file
inline constexpr const char* kEnvControl = "GLIMMERDRIFT_DEVICE_CONTROL"; // control socket
inline constexpr const char* kEnvOs = "GLIMMERDRIFT_DEVICE_OS"; // "MAJOR.MINOR.BUILD"
inline constexpr const char* kEnvType = "GLIMMERDRIFT_DEVICE_TYPE"; // "PocketPC" / "SmartPhone"
inline constexpr const char* kEnvPeer = "GLIMMERDRIFT_DEVICE_PEER"; // what "PPP_PEER" resolves to
// The device registry's hive file (DeviceRegistry.h). It lies outside the root: the registry
// holds what the device trusts (remote-call rights), which its file calls must not reach.
inline constexpr const char* kEnvRegistry = "GLIMMERDRIFT_DEVICE_REGISTRY";

} // namespace gd::device
