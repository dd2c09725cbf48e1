#include "BenchMemory.h"

#include <fstream>
#include <malloc.h>
#include <string>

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

void TrimHeap()
{
    ::malloc_trim(0);
}
