#pragma once
// For benchmarks that measure in rounds and report what a typical round gave.

#include <functional>
#include <optional>
#include <vector>

// The median of `values` (the mean of the middle two for an even count); 0 for none.
double Median(std::vector<double> values);

// One block of a round: `turn` once as a warm-up, then `turns` times in a loop of its own, with
// `after` (if any) run untimed after each; the mean time of a timed turn in milliseconds, or
// nothing as soon as a turn returns false.
std::optional<double> BlockMs(int turns, const std::function<bool()>& turn, const std::function<void()>& after = {});
