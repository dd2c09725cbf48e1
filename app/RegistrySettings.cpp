/*
 * Reads and writes the program's settings in the registry, each one found by id in the
 * SettingValues table, whose row gives its key, value name, type and default. Reads try the
 * current user's hive, then the local machine's, take the first value of the right type and shape,
 * and otherwise use the row's default. Writes go to the current user only. Unknown ids read as
 * empty, 0 or false, and writing to them does nothing.
 */
#include "RegistrySettings.h"

#include "CodePage.h"
#include "Registry.h"

#include <optional>

using gd::desktop::RegQueryValue;
using gd::desktop::RegRoot;
using gd::desktop::RegValue;

CRegistrySettings theSettings;

namespace {

// The first row with the id wins; nullptr when no row has it.
const SettingValue* FindValue(std::int32_t id)
{
    for (const SettingValue& row : SettingValues())
        if (row.id == id)
            return &row;
    return nullptr;
}

const SettingKey* FindKey(std::int32_t id)
{
    for (const SettingKey& row : SettingKeys())
        if (row.id == id)
            return &row;
    return nullptr;
}

// The value as a plain string, without its terminator, whatever its length.
std::optional<QString> AsAnyText(const std::optional<RegValue>& v)
{
    // Only a string with an even byte count, whole UTF-16 units, is read; anything else counts as
    // not found.
    if (!v || v->type != gd::desktop::kRegSz || v->data.size() % 2 != 0)
        return std::nullopt;
    auto text = QString::fromUtf16(reinterpret_cast<const char16_t*>(v->data.constData()), v->data.size() / 2);
    // One terminating null is dropped: 10 bytes holding "abcd" and a null are 5 units, read as
    // "abcd".
    if (text.endsWith(QChar(0)))
        text.chop(1);
    return text;
}

// The value as a plain string of at most kMaxTextLength characters, without its terminator.
std::optional<QString> AsText(const std::optional<RegValue>& v)
{
    auto text = AsAnyText(v);
    // An over-long text counts as not found, so the lookup moves on to the next hive and then to
    // the default.
    if (text && text->size() > CRegistrySettings::kMaxTextLength)
        return std::nullopt;
    return text;
}

// A plain string too long to be read.
std::optional<bool> AsTooLongText(const std::optional<RegValue>& v)
{
    // Gives a value only for an over-long text, so IsStoredTextTooLong is true when either hive
    // holds one.
    const auto text = AsAnyText(v);
    if (text && text->size() > CRegistrySettings::kMaxTextLength)
        return true;
    return std::nullopt;
}

std::optional<std::int32_t> AsNumber(const std::optional<RegValue>& v)
{
    if (!v || v->type != gd::desktop::kRegDword || v->data.size() != 4)
        return std::nullopt;
    const auto* b = reinterpret_cast<const unsigned char*>(v->data.constData());
    // The bytes are little-endian, and the top byte is widened to unsigned before its shift: FF FF
    // FF FF reads as -1.
    return static_cast<std::int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (std::uint32_t { b[3] } << 24));
}

// Looks the value up in both hives, first match of the right type wins.
template <typename Convert>
auto ReadStored(const CRegistrySettings& settings, const SettingValue& row, Convert convert)
    -> decltype(convert(std::optional<RegValue> {}))
{
    const QString keyPath = settings.BuildKeyPath(row.keyId);
    if (keyPath.isEmpty())
        return std::nullopt;
    const QString name = QString::fromUtf16(row.valueName);
    // The current user's value overrides the machine's, and a value of the wrong type is passed
    // over rather than treated as an error.
    for (const RegRoot root : { RegRoot::CurrentUser, RegRoot::LocalMachine })
        if (auto found = convert(RegQueryValue(root, keyPath, name)))
            return found;
    return std::nullopt;
}

void Write(const CRegistrySettings& settings, std::int32_t id, const RegValue& value)
{
    const SettingValue* row = FindValue(id);
    if (!row)
        return;
    const QString keyPath = settings.BuildKeyPath(row->keyId);
    if (keyPath.isEmpty())
        return;
    RegValue named = value;
    named.name = QString::fromUtf16(row->valueName);
    gd::desktop::RegSetValue(RegRoot::CurrentUser, keyPath, named); // failures are not reported
}

} // namespace

QString CRegistrySettings::GetString(std::int32_t id) const
{
    const SettingValue* row = FindValue(id);
    if (!row)
        return {};
    const QString text
        = ReadStored(*this, *row, AsText).value_or(QString::fromUtf16(row->defaultText ? row->defaultText : u""));
    // What the code page cannot hold does not survive a read, as with the original store.
    return gd::desktop::RoundTripAnsi(text);
}

std::int32_t CRegistrySettings::GetInt(std::int32_t id) const
{
    const SettingValue* row = FindValue(id);
    if (!row)
        return 0;
    return ReadStored(*this, *row, AsNumber).value_or(row->defaultNumber);
}

bool CRegistrySettings::GetBool(std::int32_t id) const
{
    const SettingValue* row = FindValue(id);
    if (!row)
        return false;
    // Any non-zero stored number is true, but a default counts as true only when it is exactly 1.
    if (auto stored = ReadStored(*this, *row, AsNumber))
        return *stored != 0;
    return row->defaultNumber == 1;
}

bool CRegistrySettings::IsStoredTextTooLong(std::int32_t id) const
{
    const SettingValue* row = FindValue(id);
    return row && row->type == SettingType::Text && ReadStored(*this, *row, AsTooLongText).has_value();
}

void CRegistrySettings::SetString(std::int32_t id, const QString& text) const
{
    Write(*this, id, RegValue::FromString({}, text));
}

void CRegistrySettings::SetInt(std::int32_t id, std::int32_t number) const
{
    // A negative number is stored as its bit pattern: -1 becomes 0xFFFFFFFF and AsNumber reads it
    // back as -1.
    Write(*this, id, RegValue::FromDword({}, static_cast<std::uint32_t>(number)));
}

void CRegistrySettings::SetBool(std::int32_t id, bool flag) const
{
    SetInt(id, flag ? 1 : 0);
}

QString CRegistrySettings::BuildKeyPath(std::int32_t keyId) const
{
    const SettingKey* row = FindKey(keyId);
    if (!row)
        return {};
    const QString name = QString::fromUtf16(row->name);
    // A parent id of 0, or one missing from the table, makes this key top-level; otherwise the
    // parent's path comes first, joined with a backslash, as in "A\B".
    const QString parent = row->parentId != 0 && FindKey(row->parentId) ? BuildKeyPath(row->parentId) : QString();
    return parent.isEmpty() ? name : parent + '\\' + name;
}
