#pragma once
// Names for the cases of a parameterised test, so that a failure reads as what the case is and
// can be run again by name (--gtest_filter=Suite/Test.Name/<case>): gtest takes letters,
// digits and underscores only.

#include <string>
#include <string_view>

// The text with letters and digits kept and every run of other characters made one
// underscore (none at either end); "Empty" for a text without letters or digits.
std::string CaseName(std::string_view text);
