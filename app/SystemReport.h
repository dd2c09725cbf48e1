#pragma once
// Texts of the system report, separated from the queries so that every shape can be tested.

#include "SystemFacts.h"

#include <QString>

namespace SystemReport {

// The Windows system name for an NT-family version, by major and minor number.
QString WindowsSystemName(std::uint32_t major, std::uint32_t minor);

// The text after "OS: ". systemName empty: the Windows name table. productOptions is the
// "ProductType" text consulted when the extended record could not be read.
QString FormatOsText(
    const gd::desktop::OsVersionInfoEx& v, const QString& systemName, bool extended, const QString& productOptions);

QString ProcessorTypeText(const gd::desktop::OsVersionInfoEx& v, const gd::desktop::ProcessorInfo& p);
QString CodePageName(unsigned codePage);

} // namespace SystemReport
