#include "BenchRounds.h"

#include <algorithm>
#include <chrono>

double Median(std::vector<double> values)
{
    const std::size_t n = values.size();
    if (n == 0)
        return 0;
    std::sort(values.begin(), values.end());
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::optional<double> BlockMs(int turns, const std::function<bool()>& turn, const std::function<void()>& after)
{
    double total = 0;
    for (int i = 0; i <= turns; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const bool ok = turn();
        if (i > 0)
            total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (after)
            after();
        if (!ok)
            return std::nullopt;
    }
    return total / turns;
}
