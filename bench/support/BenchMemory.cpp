#include "BenchMemory.h"

#include <fstream>
#include <malloc.h>
#include <string>
#include <ctime>

namespace {

std::int64_t StatusKb(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stoll(line.substr(field.size()));
    return 0;
}

} // namespace

std::int64_t ResidentKb()
{
    return StatusKb("VmRSS:");
}

std::int64_t PeakKb()
{
    return StatusKb("VmHWM:");
}

void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

double ProcessCpuMs()
{
    timespec now {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

void TrimHeap()
{
    ::malloc_trim(0);
}
