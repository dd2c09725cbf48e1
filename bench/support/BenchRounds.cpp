#include "BenchRounds.h"

#include <algorithm>

double Median(std::vector<double> values)
{
    const std::size_t n = values.size();
    if (n == 0)
        return 0;
    std::sort(values.begin(), values.end());
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}
