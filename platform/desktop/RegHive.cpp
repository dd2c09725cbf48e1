/*
 * Converts between the .reg text form and an in-memory map of keys and values. Parse decodes
 * strict UTF-8, joins continued hex lines and requires the header first. It then applies each key
 * and value line in file order, and any bad line rejects the whole text. Serialize writes strings
 * in quotes, four-byte dwords as dword: and everything else as wrapped hex. Lookups fold paths and
 * names to lower case after expanding root abbreviations.
 */
#include "RegHive.h"

#include <QList>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>

namespace gd::desktop {
namespace {

constexpr char kHeader[] = "Windows Registry Editor Version 5.00";

const QStringList& KnownRoots()
{
    static const QStringList roots
        = { "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS", "HKEY_CURRENT_CONFIG" };
    return roots;
}

// Only the first path segment is matched, without regard to case, and the rest is kept as written:
// "hkcu\Software" becomes "HKEY_CURRENT_USER\Software".
QString ExpandRootAbbreviation(const QString& path)
{
    static const std::pair<const char*, const char*> abbreviations[]
        = { { "HKCR", "HKEY_CLASSES_ROOT" }, { "HKCU", "HKEY_CURRENT_USER" }, { "HKLM", "HKEY_LOCAL_MACHINE" },
              { "HKU", "HKEY_USERS" }, { "HKCC", "HKEY_CURRENT_CONFIG" } };
    const QString first = path.section('\\', 0, 0);
    for (const auto& [abbr, full] : abbreviations)
        if (first.compare(QLatin1String(abbr), Qt::CaseInsensitive) == 0)
            return QLatin1String(full) + path.mid(first.size());
    return path;
}

bool HasKnownRoot(const QString& path)
{
    const QString first = path.section('\\', 0, 0);
    for (const QString& root : KnownRoots())
        if (first.compare(root, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Writes exactly the escapes ReadQuoted reads back: CR and LF as \r and \n, and a backslash before
// any backslash or quote.
QString QuoteString(const QString& s)
{
    QString out = "\"";
    for (QChar c : s) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\\' || c == '"')
            out += QString('\\') + c;
        else
            out += c;
    }
    return out + '"';
}

// Reads a quoted string starting at pos (which holds the opening quote); advances pos past
// the closing quote. \\ and \" are the escapes of files the registry editor writes; \r and
// \n are ours, for the rare value name with a line break.
std::optional<QString> ReadQuoted(const QString& line, qsizetype& pos)
{
    if (pos >= line.size() || line[pos] != '"')
        return std::nullopt;
    QString out;
    for (++pos; pos < line.size(); ++pos) {
        const QChar c = line[pos];
        if (c == '"') {
            ++pos;
            return out;
        }
        // A backslash as the last character, or before any other letter, fails the whole string
        // rather than being kept as it stands.
        if (c == '\\') {
            const QChar next = pos + 1 < line.size() ? line[pos + 1] : QChar();
            if (next == 'r')
                out += '\r';
            else if (next == 'n')
                out += '\n';
            else if (next == '\\' || next == '"')
                out += next;
            else
                return std::nullopt;
            ++pos;
        } else {
            out += c;
        }
    }
    return std::nullopt;
}

// Spaces and tabs are dropped, then every comma-separated part must be two hex digits: " 01, ff"
// gives 01 ff, while a trailing or doubled comma leaves an empty part and fails. Empty text is
// zero bytes, as "hex:" alone needs.
std::optional<QByteArray> ParseHexBytes(const QString& text)
{
    QByteArray out;
    const QString compact = QString(text).remove(' ').remove('\t');
    if (compact.isEmpty())
        return out;
    for (const QString& part : compact.split(',')) {
        if (part.size() != 2)
            return std::nullopt;
        bool ok = false;
        const uint byte = part.toUInt(&ok, 16);
        if (!ok)
            return std::nullopt;
        out.append(static_cast<char>(byte));
    }
    return out;
}

// Parses what stands after '=': a quoted string, dword:, hex:, hex(N):, or '-' (deletion,
// returned as nullopt type with deleted = true).
struct ParsedData {
    bool deleted = false;
    std::uint32_t type = kRegNone;
    QByteArray bytes;
};

std::optional<ParsedData> ParseData(const QString& text)
{
    ParsedData out;
    if (text == "-") {
        out.deleted = true;
        return out;
    }
    if (text.startsWith('"')) {
        qsizetype pos = 0;
        auto s = ReadQuoted(text, pos);
        if (!s || !text.mid(pos).trimmed().isEmpty())
            return std::nullopt;
        const RegValue v = RegValue::FromString({}, *s);
        out.type = v.type;
        out.bytes = v.data;
        return out;
    }
    if (text.startsWith("dword:", Qt::CaseInsensitive)) {
        const QString digits = text.mid(6).trimmed();
        bool ok = false;
        const uint n = digits.toUInt(&ok, 16);
        // At most eight hex digits, so the number fits in 32 bits: "dword:0000002a" stores 2a 00
        // 00 00.
        if (!ok || digits.isEmpty() || digits.size() > 8)
            return std::nullopt;
        const RegValue v = RegValue::FromDword({}, n);
        out.type = v.type;
        out.bytes = v.data;
        return out;
    }
    if (text.startsWith("hex:", Qt::CaseInsensitive)) {
        auto bytes = ParseHexBytes(text.mid(4));
        if (!bytes)
            return std::nullopt;
        out.type = kRegBinary;
        out.bytes = *bytes;
        return out;
    }
    if (text.startsWith("hex(", Qt::CaseInsensitive)) {
        const qsizetype close = text.indexOf("):");
        // At least one character must stand between "hex(" and "):"; "hex(2):41,00,00,00" gives
        // close 5, type 2 and four bytes.
        if (close < 5)
            return std::nullopt;
        bool ok = false;
        const uint type = text.mid(4, close - 4).toUInt(&ok, 16);
        auto bytes = ParseHexBytes(text.mid(close + 2));
        if (!ok || !bytes)
            return std::nullopt;
        out.type = type;
        out.bytes = *bytes;
        return out;
    }
    return std::nullopt;
}

// With the prefix "x"=hex: of eight characters, each byte adds three columns, so the first break
// comes after the 23rd byte. Each continuation then starts at column 2, after two spaces.
QString HexLines(const QString& prefix, const QByteArray& data)
{
    // The registry editor wraps long hex data with a trailing backslash; we do the same so
    // the files stay readable in a text editor.
    QString out = prefix;
    qsizetype column = out.size();
    for (qsizetype i = 0; i < data.size(); ++i) {
        out += QString::asprintf("%02x", static_cast<unsigned char>(data[i]));
        column += 2;
        if (i + 1 < data.size()) {
            out += ',';
            ++column;
            if (column > 76) {
                out += "\\\r\n  ";
                column = 2;
            }
        }
    }
    return out;
}

// A continuation line alone holds no "=hex", which is why Parse tests the line it has joined so
// far.
bool ContinuesHexData(const QString& line)
{
    static const QRegularExpression pattern(
        R"(=\s*hex(\([0-9a-f]+\))?:[0-9a-f,\s]*\\\s*$)", QRegularExpression::CaseInsensitiveOption);
    return pattern.match(line).hasMatch();
}

// The text as UTF-8, or nothing when it is not; then line is the (1-based) line of the first
// sequence that is not. Decoding with replacement characters would lose the bytes for good
// when the hive is written back.
std::optional<QString> DecodeUtf8(const QByteArray& text, int& line)
{
    QStringDecoder whole(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString all = whole(text);
    if (!whole.hasError())
        return all;
    // No multi-byte sequence holds a line feed, so the lines can be looked at one by one.
    line = 1;
    // Each pass decodes one line by itself, and the first one that fails sets line: a bad byte on
    // the third line reports 3.
    for (qsizetype start = 0;; ++line) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = decoder(QByteArrayView(text).sliced(start, end - start));
        if (decoder.hasError() || end == text.size())
            return std::nullopt;
        start = end + 1;
    }
}

// Only REG_SZ data of whole UTF-16 units with a final NUL, and no NUL, CR or LF before it, is
// written quoted. Anything else, such as a string with a line break, goes out as hex(1) so it
// reads back unchanged.
bool IsPlainString(const RegValue& v)
{
    if (v.type != kRegSz || v.data.size() < 2 || v.data.size() % 2 != 0)
        return false;
    const auto* units = reinterpret_cast<const char16_t*>(v.data.constData());
    const qsizetype n = v.data.size() / 2;
    if (units[n - 1] != 0)
        return false;
    for (qsizetype i = 0; i + 1 < n; ++i)
        if (units[i] == 0 || units[i] == '\r' || units[i] == '\n')
            return false;
    return true;
}

} // namespace

// Units are written low byte first, plus a zero unit: "ab" becomes 61 00 62 00 00 00 and an empty
// string two zero bytes.
RegValue RegValue::FromString(const QString& name, const QString& text, std::uint32_t type)
{
    RegValue v { name, type, {} };
    v.data.resize((text.size() + 1) * 2);
    char* p = v.data.data();
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const char16_t u = i < text.size() ? text[i].unicode() : 0;
        p[2 * i] = static_cast<char>(u & 0xFF);
        p[2 * i + 1] = static_cast<char>(u >> 8);
    }
    return v;
}

RegValue RegValue::FromDword(const QString& name, std::uint32_t number)
{
    RegValue v { name, kRegDword, {} };
    for (int i = 0; i < 4; ++i)
        v.data.append(static_cast<char>((number >> (8 * i)) & 0xFF));
    return v;
}

// "HKCU\Software\" and "HKEY_CURRENT_USER\Software" both normalise to the second form.
QString RegHive::NormalisePath(const QString& keyPath)
{
    QString p = ExpandRootAbbreviation(keyPath);
    while (p.endsWith('\\'))
        p.chop(1);
    return p;
}

std::optional<RegHive> RegHive::Parse(const QByteArray& text, RegParseError* error)
{
    auto fail = [error](int line, const QString& message) -> std::optional<RegHive> {
        if (error)
            *error = { line, message };
        return std::nullopt;
    };

    int badLine = 0;
    std::optional<QString> decoded = DecodeUtf8(text, badLine);
    if (!decoded)
        return fail(badLine, "text that is not UTF-8");
    QString all = std::move(*decoded);
    // A leading byte order mark is dropped so it does not spoil the header comparison.
    if (all.startsWith(QChar(0xFEFF)))
        all.remove(0, 1);
    const QStringList lines = all.split('\n');

    RegHive hive;
    bool seenHeader = false;
    QString currentKey;
    bool inDeletedKey = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int lineNo = static_cast<int>(i + 1);
        QString line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        // Hex data may continue over several lines, each but the last ending in a backslash.
        while (i + 1 < lines.size() && ContinuesHexData(line)) {
            line = line.trimmed();
            line.chop(1);
            QString next = lines[++i];
            if (next.endsWith('\r'))
                next.chop(1);
            line += next.trimmed();
        }
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(';'))
            continue;
        // The header must be the first line that is neither blank nor a ';' comment; such lines
        // are skipped everywhere.
        if (!seenHeader) {
            if (trimmed != QLatin1String(kHeader))
                return fail(lineNo, "missing header line");
            seenHeader = true;
            continue;
        }
        if (trimmed.startsWith('[')) {
            if (!trimmed.endsWith(']'))
                return fail(lineNo, "unterminated key line");
            QString path = trimmed.mid(1, trimmed.size() - 2);
            // "[-path]" deletes the key and its subkeys, and inDeletedKey refuses values until the
            // next key line.
            const bool deletion = path.startsWith('-');
            if (deletion)
                path.remove(0, 1);
            path = NormalisePath(path);
            if (path.isEmpty() || !HasKnownRoot(path) || path.contains("\\\\"))
                return fail(lineNo, "bad key path");
            if (deletion) {
                hive.DeleteKey(path);
                inDeletedKey = true;
            } else {
                hive.CreateKey(path);
                currentKey = path;
                inDeletedKey = false;
            }
            continue;
        }
        if (currentKey.isEmpty() || inDeletedKey)
            return fail(lineNo, "value outside a key");
        QString name;
        qsizetype pos = 0;
        if (trimmed.startsWith('@')) {
            pos = 1;
        } else {
            auto quoted = ReadQuoted(trimmed, pos);
            if (!quoted)
                return fail(lineNo, "bad value name");
            name = *quoted;
        }
        while (pos < trimmed.size() && trimmed[pos].isSpace())
            ++pos;
        if (pos >= trimmed.size() || trimmed[pos] != '=')
            return fail(lineNo, "missing '='");
        auto data = ParseData(trimmed.mid(pos + 1).trimmed());
        if (!data)
            return fail(lineNo, "bad value data");
        // Lines apply in order, so a later line for the same name, in any case, replaces or
        // deletes an earlier one.
        if (data->deleted)
            hive.DeleteValue(currentKey, name);
        else
            hive.SetValue(currentKey, RegValue { name, data->type, data->bytes });
    }
    // Reached without a header only when every line was blank or a comment: empty or blank text is
    // an empty hive, but comments alone are refused.
    if (!seenHeader && !all.trimmed().isEmpty())
        return fail(1, "missing header line");
    return hive;
}

QByteArray RegHive::Serialize() const
{
    // Keys come out in the order of their lower-case paths, so a key always precedes its subkeys.
    QString out = QLatin1String(kHeader) + "\r\n";
    for (const auto& [folded, key] : m_keys) {
        out += "\r\n[" + key.path + "]\r\n";
        for (const auto& [foldedName, v] : key.values) {
            const QString lhs = v.name.isEmpty() ? QString("@") : QuoteString(v.name);
            if (IsPlainString(v)) {
                const auto* units = reinterpret_cast<const char16_t*>(v.data.constData());
                // As the units stand: QString::fromUtf16 would take a leading U+FEFF or U+FFFE
                // for a byte order mark and drop it or swap every unit.
                out += lhs + '=' + QuoteString(QStringView(units, v.data.size() / 2 - 1).toString());
            } else if (v.type == kRegDword && v.data.size() == 4) {
                const auto* b = reinterpret_cast<const unsigned char*>(v.data.constData());
                // b[3] is widened before the shift so that bytes of 0x80 and above are not shifted
                // into an int's sign bit.
                const std::uint32_t n = b[0] | (b[1] << 8) | (b[2] << 16) | (std::uint32_t { b[3] } << 24);
                out += lhs + QString::asprintf("=dword:%08x", n);
            } else if (v.type == kRegBinary) {
                out += HexLines(lhs + "=hex:", v.data);
            } else {
                out += HexLines(lhs + QString::asprintf("=hex(%x):", v.type), v.data);
            }
            out += "\r\n";
        }
    }
    return out.toUtf8();
}

// Only the first entry at or after the folded path is looked at; a subkey standing there also
// makes its never-created parent count as existing.
bool RegHive::KeyExists(const QString& keyPath) const
{
    const QString k = Fold(NormalisePath(keyPath));
    auto it = m_keys.lower_bound(k);
    return it != m_keys.end() && (it->first == k || it->first.startsWith(k + '\\'));
}

void RegHive::CreateKey(const QString& keyPath)
{
    const QString path = NormalisePath(keyPath);
    m_keys.try_emplace(Fold(path), Key { path, {} });
}

void RegHive::DeleteKey(const QString& keyPath)
{
    const QString k = Fold(NormalisePath(keyPath));
    // Erases entries from that point for as long as each is the key or starts with it plus a
    // backslash, stopping at the first that is neither.
    for (auto it = m_keys.lower_bound(k); it != m_keys.end();) {
        if (it->first == k || it->first.startsWith(k + '\\'))
            it = m_keys.erase(it);
        else
            break;
    }
}

const RegValue* RegHive::Value(const QString& keyPath, const QString& valueName) const
{
    auto key = m_keys.find(Fold(NormalisePath(keyPath)));
    if (key == m_keys.end())
        return nullptr;
    // The pointer refers into the map and stays valid until that value or its key is erased.
    auto v = key->second.values.find(Fold(valueName));
    return v == key->second.values.end() ? nullptr : &v->second;
}

void RegHive::SetValue(const QString& keyPath, const RegValue& value)
{
    const QString path = NormalisePath(keyPath);
    // insert_or_assign replaces a same-named value in any case, and the stored value takes the new
    // spelling.
    auto& key = m_keys.try_emplace(Fold(path), Key { path, {} }).first->second;
    key.values.insert_or_assign(Fold(value.name), value);
}

void RegHive::DeleteValue(const QString& keyPath, const QString& valueName)
{
    auto key = m_keys.find(Fold(NormalisePath(keyPath)));
    if (key != m_keys.end())
        key->second.values.erase(Fold(valueName));
}

} // namespace gd::desktop
