#pragma once
// User-interface texts by numeric id. The loaded language library installs itself as the
// source; without one every id gives an empty text. Safe to call from any thread.

#include <QString>

#include <cstdint>
#include <functional>

using StringSource = std::function<QString(std::uint32_t id)>;

// The text of a string-table entry; empty when the id is unknown or no source is installed.
QString LoadString(std::uint32_t id);

// Installs (or, with an empty function, removes) the source of LoadString.
void SetStringSource(StringSource source);
