/*
 * Writes and reads the one-line shortcut format. ShortcutText quotes the target and puts the
 * quoted length and a '#' before it; ParseShortcut splits a first line back into target and
 * arguments. The parser ignores the count's value and also accepts an unquoted target.
 */
#include "DeviceShortcut.h"

#include <QRegularExpression>

namespace gd::emu {

QByteArray ShortcutText(const QString& target)
{
    // The count is in UTF-16 units of the quoted text: "\Temp\a.exe" is 11, quoted 13, giving
    // 13#"\Temp\a.exe" and CR LF.
    const QString quoted = '"' + target + '"';
    return (QString::number(quoted.size()) + '#' + quoted + QStringLiteral("\r\n")).toUtf8();
}

bool ParseShortcut(const QByteArray& text, QString& target, QString& arguments)
{
    target.clear();
    arguments.clear();
    QString line = QString::fromUtf8(text);
    if (const qsizetype end = line.indexOf(QRegularExpression(QStringLiteral("[\\r\\n]"))); end >= 0)
        line.truncate(end);
    const qsizetype hash = line.indexOf('#');
    // A '#' at position 0 leaves no count, and a missing '#' gives -1; both fail.
    if (hash <= 0)
        return false;
    for (qsizetype i = 0; i < hash; ++i)
        if (line[i] < u'0' || line[i] > u'9')
            return false;
    const QString rest = line.mid(hash + 1).trimmed();
    // A quoted target runs to the next quote, so it may hold spaces; an unquoted one ends at the
    // first space.
    if (rest.startsWith('"')) {
        const qsizetype close = rest.indexOf('"', 1);
        if (close < 0)
            return false;
        target = rest.mid(1, close - 1);
        arguments = rest.mid(close + 1).trimmed();
    } else {
        const qsizetype space = rest.indexOf(' ');
        // left(-1) is the whole string, so with no space the rest is all target.
        target = rest.left(space);
        arguments = space < 0 ? QString() : rest.mid(space + 1).trimmed();
    }
    return !target.isEmpty();
}

} // namespace gd::emu
