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
#include <string_view>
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

    // A request held on its way in (control commands hold and release), so that a fault can
    // land while a call is in flight: the next request of the operation (a wire operation's
    // name, RapiWire.h) after `pass` more of them waits before it is served until it is
    // released or its link ends. One at a time: false while a request is held.
    bool HoldRequest(const std::string& operation, unsigned pass);
    // Asked by a link for every request before it is served: true when this is the one to
    // hold; it then counts as held until EndHold.
    bool TakeHold(std::string_view operation);
    bool ReleaseHold(); // false when no request is held
    bool HoldReleased() const;
    void EndHold();
    std::string HeldOperation() const; // empty when no request is held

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
    std::string m_holdNext; // the operation whose request is to be held, or empty
    unsigned m_holdPass = 0; // requests of it that go through first
    std::string m_held; // the operation of the request held now, or empty
    bool m_released = false;
    std::vector<DeviceProcess> m_processes;
    std::uint32_t m_nextPid = 0x100;
};

} // namespace gd::emu
