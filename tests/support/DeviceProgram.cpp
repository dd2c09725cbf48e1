/*
 * Spawns the program as a child with the test's environment and tracks it by pid. Ended reaps it
 * without blocking and Kill reaps it blocking; either records the status once, and m_ended then
 * stops any second waitpid on the reaped pid.
 */
#include "DeviceProgram.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

DeviceProgram::DeviceProgram(const std::string& program, const std::string& argument)
{
    std::string path = program;
    std::string arg = argument;
    // An empty argument ends argv right after the program name.
    char* argv[3] = { path.data(), arg.empty() ? nullptr : arg.data(), nullptr };
    if (::posix_spawn(&m_pid, path.c_str(), nullptr, nullptr, argv, environ) != 0)
        m_pid = -1;
}

DeviceProgram::~DeviceProgram()
{
    Kill();
}

bool DeviceProgram::EndsCleanly(std::chrono::milliseconds bound)
{
    WaitUntil([this] { return Ended(); }, bound);
    return m_ended && WIFEXITED(m_status) && WEXITSTATUS(m_status) == 0;
}

bool DeviceProgram::Ended()
{
    if (!m_ended && m_pid > 0 && ::waitpid(m_pid, &m_status, WNOHANG) == m_pid)
        m_ended = true;
    return m_ended;
}

bool DeviceProgram::Kill()
{
    if (m_pid <= 0 || m_ended)
        return false;
    ::kill(m_pid, SIGKILL);
    if (::waitpid(m_pid, &m_status, 0) == m_pid)
        m_ended = true;
    return true;
}
