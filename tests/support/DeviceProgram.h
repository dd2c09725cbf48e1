#pragma once
// A device program (a program built for the emulated device, such as the phone client) run as
// a child of the test with the test's environment; EmulatorProcess::UseAsDeviceOs() makes that
// environment the device's. Killed when still running at the end. Link gd_emulator_fixture.

#include "WaitUntil.h"

#include <sys/types.h>

#include <string>

class DeviceProgram {
public:
    explicit DeviceProgram(const std::string& program, const std::string& argument = {});
    ~DeviceProgram();
    DeviceProgram(const DeviceProgram&) = delete;
    DeviceProgram& operator=(const DeviceProgram&) = delete;

    bool Started() const { return m_pid > 0; }
    // True once it has ended with exit code 0 (within the bound).
    bool EndsCleanly(std::chrono::milliseconds bound = kConditionBound);
    bool Ended();
    // SIGKILL, and waits until it has ended. True when it was running.
    bool Kill();

private:
    pid_t m_pid = -1;
    int m_status = 0;
    bool m_ended = false;
};
