#pragma once
// The process's memory and processor time as the kernel counts them, for benchmarks that report
// what a path holds, its peak, and the work it did.

#include <cstdint>

// Resident set now (VmRSS) and its peak since the last ResetPeak (VmHWM), in kilobytes.
std::int64_t ResidentKb();
std::int64_t PeakKb();
// Starts a new peak: the kernel resets VmHWM to the current resident size.
void ResetPeak();
// The processor time of every thread of the process so far (user and system), in milliseconds:
// the work done, however many cores did it and however busy the machine was.
double ProcessCpuMs();
// Gives freed heap memory back to the system, so that what an earlier round freed does not hide
// what the next one takes.
void TrimHeap();
