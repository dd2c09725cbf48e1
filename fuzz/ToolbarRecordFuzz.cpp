// Fuzz target for the toolbar record of a language library (app/LanguageResources.h): version,
// width, height, count and count command ids, all 16-bit little-endian. Whatever the bytes, the
// reader reads none outside them, takes a record only when it holds every id its count
// announces, and then takes exactly those ids.

#include "LanguageResources.h"

#include <cstddef>
#include <cstdint>

namespace {

std::uint16_t Word(const std::uint8_t* data, std::size_t at)
{
    return static_cast<std::uint16_t>(data[at] | data[at + 1] << 8);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The bytes where the fuzzer put them, so a read past them is caught.
    const QByteArray record
        = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto toolbar = ParseToolbarRecord(record);
    const bool complete = size >= 8 && size >= 8 + 2 * std::size_t { Word(data, 6) };
    if (toolbar.has_value() != complete)
        __builtin_trap();
    if (!toolbar)
        return 0;
    if (toolbar->version != Word(data, 0) || toolbar->width != Word(data, 2) || toolbar->height != Word(data, 4)
        || toolbar->items.size() != Word(data, 6))
        __builtin_trap();
    for (std::size_t i = 0; i < toolbar->items.size(); ++i)
        if (toolbar->items[i] != Word(data, 8 + 2 * i))
            __builtin_trap();
    return 0;
}
