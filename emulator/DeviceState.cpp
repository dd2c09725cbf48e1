#include "DeviceState.h"

#include "DeviceEnvironment.h"

#include <csignal>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace gd::emu {

DeviceState::DeviceState(EmulatorOptions options)
    : m_options(std::move(options))
{
    for (const char* name : { "nk.exe", "filesys.exe", "device.exe", "gwes.exe", "services.exe", "shell32.exe" })
        m_processes.push_back({ m_nextPid++, QString::fromLatin1(name), 0 });
}

QString DeviceState::RegistryPath() const
{
    return m_options.root + '/' + QString::fromLatin1(device::kRegistryFileName);
}

void DeviceState::InjectFailure(const std::string& exportName, DWORD error)
{
    std::lock_guard lock(m_mutex);
    m_failures[exportName] = error;
}

bool DeviceState::TakeFailure(const std::string& exportName, DWORD& error)
{
    std::lock_guard lock(m_mutex);
    auto it = m_failures.find(exportName);
    if (it == m_failures.end())
        return false;
    error = it->second;
    m_failures.erase(it);
    return true;
}

std::vector<DeviceProcess> DeviceState::Processes() const
{
    std::lock_guard lock(m_mutex);
    std::vector<DeviceProcess> list = m_processes;
    if (plugged)
        list.push_back({ 0x50, QStringLiteral("repllog.exe"), 0 });
    return list;
}

std::uint32_t DeviceState::AddProcess(const QString& name, long hostPid)
{
    std::lock_guard lock(m_mutex);
    const std::uint32_t pid = m_nextPid++;
    m_processes.push_back({ pid, name, hostPid });
    return pid;
}

void DeviceState::ReapProcesses()
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_processes, [](const DeviceProcess& p) {
        return p.hostPid > 0 && ::waitpid(static_cast<pid_t>(p.hostPid), nullptr, WNOHANG) == p.hostPid;
    });
}

void DeviceState::EndProcesses()
{
    std::lock_guard lock(m_mutex);
    for (const DeviceProcess& p : m_processes)
        if (p.hostPid > 0)
            ::kill(-static_cast<pid_t>(p.hostPid), SIGTERM); // the program's whole group
    for (const DeviceProcess& p : m_processes) {
        if (p.hostPid <= 0)
            continue;
        // A program gets a second to end, then it is killed.
        for (int i = 0; i < 100 && ::waitpid(static_cast<pid_t>(p.hostPid), nullptr, WNOHANG) == 0; ++i)
            ::usleep(10000);
        ::kill(-static_cast<pid_t>(p.hostPid), SIGKILL);
        ::waitpid(static_cast<pid_t>(p.hostPid), nullptr, WNOHANG);
    }
    std::erase_if(m_processes, [](const DeviceProcess& p) { return p.hostPid > 0; });
}

} // namespace gd::emu
