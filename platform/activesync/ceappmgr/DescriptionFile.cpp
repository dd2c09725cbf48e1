#include "DescriptionFile.h"

#include <QFile>
#include <QStringList>

#include <map>

namespace gd::appmgr {

namespace {

using Section = std::map<QString, QString>; // lower-case key -> value

std::map<QString, Section> ParseIni(const QString& text)
{
    std::map<QString, Section> sections;
    Section* current = nullptr;
    for (QString line : text.split('\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(';'))
            continue;
        if (line.startsWith('[') && line.endsWith(']')) {
            current = &sections[line.mid(1, line.size() - 2).trimmed().toLower()];
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (current && equals > 0)
            (*current)[line.left(equals).trimmed().toLower()] = line.mid(equals + 1).trimmed();
    }
    return sections;
}

QString Value(const std::map<QString, Section>& sections, const QString& section, const QString& key)
{
    const auto s = sections.find(section.toLower());
    if (s == sections.end())
        return {};
    const auto v = s->second.find(key.toLower());
    return v == s->second.end() ? QString() : v->second;
}

bool IsPlainFileName(const QString& name)
{
    return !name.isEmpty() && !name.contains('/') && !name.contains('\\') && name != QLatin1String(".")
        && name != QLatin1String("..");
}

} // namespace

bool ReadDescriptionFile(const QString& path, QString& cabinet, QString& error)
{
    cabinet.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read the description file %1: %2").arg(path, file.errorString());
        return false;
    }
    const QByteArray bytes = file.read(kMaxDescriptionBytes + 1);
    if (bytes.size() > kMaxDescriptionBytes) {
        error = QStringLiteral("the description file %1 is larger than %2 bytes").arg(path).arg(kMaxDescriptionBytes);
        return false;
    }
    QString component;
    switch (ParseDescription(bytes, component, cabinet)) {
    case DescriptionProblem::None:
        return true;
    case DescriptionProblem::NoComponent:
        error = QStringLiteral("the description file %1 names no component ([CEAppManager] Component)").arg(path);
        break;
    case DescriptionProblem::NoCabinet:
        error = QStringLiteral("the description file %1 names no cabinet file for %2 ([%2] CabFiles)")
                    .arg(path, component);
        break;
    }
    return false;
}

DescriptionProblem ParseDescription(const QByteArray& bytes, QString& component, QString& cabinet)
{
    cabinet.clear();
    QString text = QString::fromUtf8(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    const auto sections = ParseIni(text);
    component = Value(sections, QStringLiteral("CEAppManager"), QStringLiteral("Component"));
    if (component.isEmpty())
        return DescriptionProblem::NoComponent;
    const QString list = Value(sections, component, QStringLiteral("CabFiles"));
    const QString first = list.section(',', 0, 0).trimmed();
    if (!IsPlainFileName(first))
        return DescriptionProblem::NoCabinet;
    cabinet = first;
    return DescriptionProblem::None;
}

} // namespace gd::appmgr
