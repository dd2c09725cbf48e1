#pragma once
// The process's memory as the kernel counts it, for benchmarks that report what a path holds
// and its peak.

#include <cstdint>

// Resident set now (VmRSS) and its peak since the last ResetPeak (VmHWM), in kilobytes.
std::int64_t ResidentKb();
std::int64_t PeakKb();
// Starts a new peak: the kernel resets VmHWM to the current resident size.
void ResetPeak();
// Gives freed heap memory back to the system, so that what an earlier round freed does not hide
// what the next one takes.
void TrimHeap();
