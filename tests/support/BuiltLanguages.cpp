#include "BuiltLanguages.h"

#include <QDir>
#include <QFileInfo>

namespace {

// A literal, not a QString: tests make their file names while static objects are set up.
constexpr QLatin1StringView kPrefix("Glimmerdrift_");

} // namespace

std::vector<std::string> BuiltLanguages()
{
    std::vector<std::string> codes;
    const QStringList files = QDir(QStringLiteral(GD_PROGRAM_FOLDER))
                                  .entryList({ kPrefix + QStringLiteral("*.rcc") }, QDir::Files, QDir::Name);
    for (const QString& file : files)
        codes.push_back(QFileInfo(file).completeBaseName().mid(kPrefix.size()).toStdString());
    return codes;
}

QString BuiltLanguageLibrary(const QString& code)
{
    return QStringLiteral(GD_PROGRAM_FOLDER "/") + kPrefix + code + ".rcc";
}

QString BuiltHelpFile(const QString& code)
{
    return QStringLiteral(GD_PROGRAM_FOLDER "/") + kPrefix + code + ".chm";
}
