#pragma once
// The language libraries the build made: every Glimmerdrift_<CODE>.rcc in the build's program
// folder. Adding a language folder adds its code here.

#include <QString>

#include <string>
#include <vector>

// The codes ("DE", "EN", ...), in name order.
std::vector<std::string> BuiltLanguages();

// The build's language library of the code, and its help file.
QString BuiltLanguageLibrary(const QString& code);
QString BuiltHelpFile(const QString& code);
