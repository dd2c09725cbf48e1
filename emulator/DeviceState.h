#pragma once
// What the emulated device is and what it is doing, shared by the link server, the control
// channel and the module host.

#include "EmulatorOptions.h"
#include "WinTypes.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace gd::emu {

struct DeviceProcess {
    std::uint32_t pid = 0;
    QString name; // executable name, e.g. "repllog.exe"
    long hostPid = 0; // 0 for the device's own built-in processes
};

class DeviceState {
public:
    explicit DeviceState(EmulatorOptions options);

    const EmulatorOptions& Options() const { return m_options; }
    QString DeviceType() const
    {
        return m_options.smartphone ? QStringLiteral("SmartPhone") : QStringLiteral("PocketPC");
    }
    QString RegistryPath() const;

    std::atomic<bool> plugged { true };

    // One-shot failures: the next remote call of the export fails with the Win32 error.
    void InjectFailure(const std::string& exportName, DWORD error);
    bool TakeFailure(const std::string& exportName, DWORD& error);

    // The process list: built-in processes, the link's "repllog.exe" while the cable is in,
    // and the device programs started since.
    std::vector<DeviceProcess> Processes() const;
    std::uint32_t AddProcess(const QString& name, long hostPid);
    void ReapProcesses();
    // Ends the device programs still running (the device is switched off): SIGTERM to each
    // program's group, kProgramEndTimeout for all of them together, then SIGKILL.
    void EndProcesses();
    static constexpr std::chrono::milliseconds kProgramEndTimeout { 1000 };

private:
    EmulatorOptions m_options;
    mutable std::mutex m_mutex;
    std::map<std::string, DWORD> m_failures;
    std::vector<DeviceProcess> m_processes;
    std::uint32_t m_nextPid = 0x100;
};

} // namespace gd::emu
