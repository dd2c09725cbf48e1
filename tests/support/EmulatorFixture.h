#pragma once
// Starts a real ceemu on a free loopback port with a temporary device root, for tests of
// anything that talks to a device. Link the target gd_emulator_fixture.
//
//     EmulatorProcess emu;
//     ASSERT_TRUE(emu.Start());                 // Pocket PC defaults; Start({"--type", "smartphone"})
//     emu.UseAsDevice();                        // GLIMMERDRIFT_DEVICE = its endpoint
// or, for a device the program's remote API talks to, in one step (the emulator makes the
// device's standard folders, \Windows among them, in its root):
//     ASSERT_TRUE(emu.StartDevice());           // Start, UseAsDevice
//     ASSERT_TRUE(emu.PutFile(EmulatorProcess::TestModulePath(), "\\Windows\\TestModule.dll"));
//     emu.Control("cable pull");                // "ok" or "error ..." (see ControlChannel.h)
//     emu.HostPath("\\Windows\\x.dll");         // where a device file lives on the host
//     emu.RegistryPath();                       // the device registry's hive (outside the root)
//     emu.Stop();                               // quit, or kill after a bound; also in the destructor
//
// Paths of the build: librapi.so, libdccman.so and ceemu are given by RapiLibraryPath(),
// DccManLibraryPath() and CeemuPath(); the test device module (TestModule.cpp) in its two
// versions by TestModulePath() and TestModuleV2Path().

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/types.h>

#include <csignal>

#include <cstdint>
#include <string>

// A loopback port that is taken but refuses every connection, for as long as the object lives:
// where device programs (the phone client) must find no desktop, rather than whatever else
// listens on the machine.
class ClosedLoopbackPort {
public:
    ClosedLoopbackPort();
    ~ClosedLoopbackPort();
    ClosedLoopbackPort(const ClosedLoopbackPort&) = delete;
    ClosedLoopbackPort& operator=(const ClosedLoopbackPort&) = delete;
    std::uint16_t Port() const { return m_port; }

private:
    int m_fd = -1;
    std::uint16_t m_port = 0;
};

class EmulatorProcess {
public:
    EmulatorProcess();
    ~EmulatorProcess();
    EmulatorProcess(const EmulatorProcess&) = delete;
    EmulatorProcess& operator=(const EmulatorProcess&) = delete;

    // Starts ceemu with --listen 127.0.0.1:0 --root <temporary folder> --registry <a file in
    // another temporary folder> and the extra arguments, and waits (at most timeoutMs) until it
    // listens and answers on its control socket. It may start again after Stop, on the same
    // root and registry.
    bool Start(const QStringList& extraArguments = {}, int timeoutMs = 10000);
    // Starts it again after Stop or a kill, on the port it listened on before (and the same root
    // and registry), so a desktop that keeps its endpoint finds the device again.
    bool Restart(const QStringList& extraArguments = {}, int timeoutMs = 10000);
    // A device as the desktop finds one: Start (the emulator makes the device's standard
    // folders) and UseAsDevice(callTimeoutMs). The failure says why.
    ::testing::AssertionResult StartDevice(const QStringList& extraArguments = {}, int callTimeoutMs = 2000);
    // Copies a file of the host onto the device, replacing what is there.
    ::testing::AssertionResult PutFile(const QString& hostFile, const QString& devicePath) const;
    // Asks it to quit and waits up to timeoutMs; kills it when it does not end. True when it ended.
    bool Stop(int timeoutMs = 5000);
    bool Running();
    bool WaitForExit(int timeoutMs);
    bool Signal(int signal);
    // SIGSTOP, and waits (at most 2 s) until every thread of it has stopped: a signal is
    // delivered asynchronously, and a request could otherwise still be answered.
    bool Freeze();
    bool Thaw() { return Signal(SIGCONT); }
    // Bytes the desktop sent over its links to this emulator that the emulator has not read yet
    // (from /proc/net/tcp): a request sitting there is in flight to a frozen emulator.
    std::size_t UnreadLinkBytes() const;

    std::uint16_t Port() const { return m_port; }
    QString Endpoint() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    QString Root() const { return m_root.path(); }
    QString RegistryPath() const { return m_state.path() + QStringLiteral("/registry.reg"); }
    QString ControlSocket() const { return m_control; }
    pid_t Pid() const { return m_pid; }
    // The host path of a device path ("\Windows\x.dll" -> <root>/Windows/x.dll), without any
    // case matching: for files the test itself put there or expects under that spelling.
    QString HostPath(const QString& devicePath) const;

    // Sets GLIMMERDRIFT_DEVICE to this emulator (restored by the destructor) and a short call
    // timeout (GLIMMERDRIFT_DEVICE_TIMEOUT_MS, 2000 unless given).
    void UseAsDevice(int callTimeoutMs = 2000);
    // Makes this process a program on the emulated device: the device OS subset (DeviceOS.h)
    // then works on this emulator's root, screen and control socket.
    void UseAsDeviceOs() const;

    // One control command; the answer line, or "error no answer" after timeoutMs.
    std::string Control(const std::string& command, int timeoutMs = 5000) const;
    // The screen clock's ticks so far, from the status line; 0 when the line lacks them.
    std::uint64_t ScreenTicks() const;
    // Waits (bounded) until the screen clock ticked `count` times from now. After two ticks a
    // running screen shows a later frame than one read before (see EmulatorScreen::Ticks);
    // after one, a frame that was being drawn is finished.
    bool WaitForScreenTicks(std::uint64_t count) const;

    static QString CeemuPath();
    static QString RapiLibraryPath();
    static QString DccManLibraryPath();
    static QString TestModulePath();
    static QString TestModuleV2Path();

private:
    bool StartOn(std::uint16_t port, const QStringList& extraArguments, int timeoutMs);
    void ParseStartupLine(const QByteArray& line);

    QTemporaryDir m_root;
    QTemporaryDir m_state; // the device's own state: its registry
    pid_t m_pid = -1;
    std::uint16_t m_port = 0;
    QString m_control;
    QString m_deviceControl;
    QString m_screen;
    QString m_output; // what ceemu printed, for failure messages
    bool m_envSet = false;
    QByteArray m_oldDevice;
    QByteArray m_oldTimeout;
    bool m_hadDevice = false;
    bool m_hadTimeout = false;
};
