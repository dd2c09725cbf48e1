#pragma once
// For benchmarks that measure in rounds and report what a typical round gave.

#include <vector>

// The median of `values` (the mean of the middle two for an even count); 0 for none.
double Median(std::vector<double> values);
