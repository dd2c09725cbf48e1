/*
 * Keeps the emulated device's changing state behind one mutex: one-shot injected failures keyed by
 * export name, a single held request, and the process list. A hold is armed by HoldRequest,
 * claimed by TakeHold once its pass count is used up, flagged by ReleaseHold for the waiting side
 * to see through HoldReleased, and cleared by EndHold so another can be armed. Device programs are
 * host child processes; ReapProcesses drops those that have ended, and EndProcesses signals them
 * and waits for all of them together.
 */
#include "DeviceState.h"

#include "UniqueFd.h"

#include <algorithm>
#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace gd::emu {

namespace {

// Reaps the children that end before the deadline, waiting on their process descriptors;
// those still running stay in `pids`. A child whose descriptor cannot be had is not waited for.
void ReapUntil(std::vector<pid_t>& pids, std::chrono::steady_clock::time_point deadline)
{
    std::vector<desktop::UniqueFd> handles;
    std::vector<pollfd> waits;
    for (const pid_t pid : pids) {
        // pidfd_open gives a descriptor that turns readable when the child ends; on failure it is
        // -1, poll skips it and that child stays in pids.
        handles.emplace_back(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
        waits.push_back({ handles.back().get(), POLLIN, 0 }); // a negative fd is skipped by poll
    }
    for (;;) {
        for (std::size_t i = 0; i < waits.size(); ++i) {
            // POLLHUP or POLLERR also count as ended; setting fd to -1 makes poll ignore the entry
            // from then on and the zero pid marks it for erasure.
            if (waits[i].fd >= 0 && (waits[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                ::waitpid(pids[i], nullptr, WNOHANG);
                pids[i] = 0;
                waits[i].fd = -1;
            }
        }
        const bool waiting = std::any_of(waits.begin(), waits.end(), [](const pollfd& w) { return w.fd >= 0; });
        // Rounded up to whole milliseconds, so 0.3 ms left becomes a 1 ms poll rather than 0,
        // which would end the wait early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // A poll error, an interrupted one included, ends the wait; the children not yet seen to
        // end stay in pids.
        if (!waiting || left.count() <= 0 || ::poll(waits.data(), waits.size(), static_cast<int>(left.count())) < 0)
            break;
    }
    std::erase(pids, 0);
}

} // namespace

DeviceState::DeviceState(EmulatorOptions options)
    : m_options(std::move(options))
{
    // The built-in processes get pids 0x100 to 0x105 in this order and hostPid 0, so reaping and
    // ending skip them.
    for (const char* name : { "nk.exe", "filesys.exe", "device.exe", "gwes.exe", "services.exe", "shell32.exe" })
        m_processes.push_back({ m_nextPid++, QString::fromLatin1(name), 0 });
}

QString DeviceState::RegistryPath() const
{
    return m_options.registry;
}

void DeviceState::InjectFailure(const std::string& exportName, DWORD error)
{
    std::lock_guard lock(m_mutex);
    // A second injection for the same export replaces the first; one failure is kept per export.
    m_failures[exportName] = error;
}

bool DeviceState::TakeFailure(const std::string& exportName, DWORD& error)
{
    std::lock_guard lock(m_mutex);
    auto it = m_failures.find(exportName);
    if (it == m_failures.end())
        return false;
    error = it->second;
    // Erased when taken, so one call fails and the next succeeds.
    m_failures.erase(it);
    return true;
}

bool DeviceState::HoldRequest(const std::string& operation, unsigned pass)
{
    std::lock_guard lock(m_mutex);
    // Refused only while a request is held; arming again before a hold is taken replaces the armed
    // operation and its pass count.
    if (!m_held.empty())
        return false;
    m_holdNext = operation;
    m_holdPass = pass;
    return true;
}

bool DeviceState::TakeHold(std::string_view operation)
{
    std::lock_guard lock(m_mutex);
    // Called for every request, so each matching request while armed counts the pass down: pass 2
    // lets two through and holds the third.
    if (m_holdNext.empty() || m_holdNext != operation || !m_held.empty())
        return false;
    if (m_holdPass > 0) {
        --m_holdPass;
        return false;
    }
    // exchange disarms, so the next matching request after this one is served normally.
    m_held = std::exchange(m_holdNext, {});
    m_released = false;
    return true;
}

bool DeviceState::ReleaseHold()
{
    std::lock_guard lock(m_mutex);
    if (m_held.empty())
        return false;
    // Only sets the flag; the held link sees it through HoldReleased, and the hold lasts until
    // EndHold.
    m_released = true;
    return true;
}

bool DeviceState::HoldReleased() const
{
    std::lock_guard lock(m_mutex);
    return m_released;
}

void DeviceState::EndHold()
{
    std::lock_guard lock(m_mutex);
    m_held.clear();
    m_released = false;
}

std::string DeviceState::HeldOperation() const
{
    std::lock_guard lock(m_mutex);
    return m_held;
}

std::vector<DeviceProcess> DeviceState::Processes() const
{
    std::lock_guard lock(m_mutex);
    std::vector<DeviceProcess> list = m_processes;
    // repllog.exe is added on each call while plugged rather than stored, with the fixed pid 0x50,
    // below the range m_nextPid hands out.
    if (plugged)
        list.push_back({ 0x50, QStringLiteral("repllog.exe"), 0 });
    return list;
}

std::uint32_t DeviceState::AddProcess(const QString& name, long hostPid)
{
    std::lock_guard lock(m_mutex);
    // Pids only grow; one freed by reaping is not handed out again.
    const std::uint32_t pid = m_nextPid++;
    m_processes.push_back({ pid, name, hostPid });
    return pid;
}

void DeviceState::ReapProcesses()
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_processes, [](const DeviceProcess& p) {
        // waitpid returning the pid means the child ended and is now reaped; 0 for a running child
        // or -1 keeps the entry.
        return p.hostPid > 0 && ::waitpid(static_cast<pid_t>(p.hostPid), nullptr, WNOHANG) == p.hostPid;
    });
}

void DeviceState::EndProcesses()
{
    // The mutex is held through the whole wait, so every other locking call on this object waits
    // up to kProgramEndTimeout.
    std::lock_guard lock(m_mutex);
    std::vector<pid_t> running;
    for (const DeviceProcess& p : m_processes) {
        if (p.hostPid > 0) {
            ::kill(-static_cast<pid_t>(p.hostPid), SIGTERM); // the program's whole group
            running.push_back(static_cast<pid_t>(p.hostPid));
        }
    }
    // The programs share one second to end (not a second each), then the rest are killed.
    ReapUntil(running, std::chrono::steady_clock::now() + kProgramEndTimeout);
    // What is left in running outlived the shared timeout, so its group gets SIGKILL.
    for (const pid_t pid : running) {
        ::kill(-pid, SIGKILL);
        ::waitpid(pid, nullptr, WNOHANG);
    }
    // Every device program leaves the list whether or not it was reaped; the built-in processes
    // stay.
    std::erase_if(m_processes, [](const DeviceProcess& p) { return p.hostPid > 0; });
}

} // namespace gd::emu
