#pragma once
// Files made in a known order of creation, for tests of lists ordered newest first.

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

// A file's creation time as the store takes it: the birth time where the file system keeps
// one, else the modification time (since the epoch; empty when the file is missing).
std::optional<std::chrono::nanoseconds> FileCreationTime(const QString& path);

// Makes the file at `path` with `write` until it was created later than `earlier`, removing it
// before each try. File times follow the file system's clock, which is as coarse as its tick
// (4 to 10 ms), so two files made in a row may share one; birth times cannot be set. False
// when `write` fails or the bound of WaitUntil passed.
bool WriteCreatedAfter(
    std::optional<std::chrono::nanoseconds> earlier, const QString& path, const std::function<bool()>& write);
