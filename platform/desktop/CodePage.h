#pragma once
// The "ANSI code page": the character set of the C library's current locale
// (nl_langinfo(CODESET)), named by its Windows-style number (65001 for UTF-8).
// Conversions replace what the set cannot represent with '?'.

#include <QByteArray>
#include <QString>

#include <ctime>
#include <string>

namespace gd::desktop {

unsigned AnsiCodePage();
QByteArray ToAnsi(const QString& text);
QString FromAnsi(const QByteArray& bytes);
// ToAnsi then FromAnsi: what survives a trip through the code page.
QString RoundTripAnsi(const QString& text);

// The locale's short date (%x) and time with seconds (%X).
std::string LocaleShortDate(const std::tm& t);
std::string LocaleTime(const std::tm& t);

} // namespace gd::desktop
