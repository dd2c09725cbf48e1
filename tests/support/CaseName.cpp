/*
 * Keeps letters and digits in one pass, and a gap flag puts one underscore before the next kept
 * one: " x-y " gives "x_y".
 */
#include "CaseName.h"

#include <cctype>

std::string CaseName(std::string_view text)
{
    std::string name;
    bool gap = false;
    for (const char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)) == 0) {
            gap = true;
            continue;
        }
        if (gap && !name.empty())
            name += '_';
        gap = false;
        name += c;
    }
    return name.empty() ? "Empty" : name;
}
