#pragma once
// In-memory registry hive and its text form, the .reg export syntax
// ("Windows Registry Editor Version 5.00", UTF-8).
//
// Key paths are full paths starting with the root ("HKEY_CURRENT_USER\Software\..."); key and
// value names compare without regard to case and keep the spelling they were created with.
// The empty value name is the key's default value, written "@" in the text form.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>

namespace gd::desktop {

// Value types with their Windows type numbers.
enum RegType : std::uint32_t {
    kRegNone = 0,
    kRegSz = 1,
    kRegExpandSz = 2,
    kRegBinary = 3,
    kRegDword = 4,
    kRegMultiSz = 7,
    kRegQword = 11,
};

struct RegValue {
    QString name;
    std::uint32_t type = kRegNone;
    QByteArray data;

    // A string value as stored: UTF-16LE with its terminator.
    static RegValue FromString(const QString& name, const QString& text, std::uint32_t type = kRegSz);
    static RegValue FromDword(const QString& name, std::uint32_t number);
    bool operator==(const RegValue&) const = default;
};

struct RegParseError {
    int line = 0; // 1-based line of the text form
    QString message;
};

class RegHive {
public:
    // Parses the text form. Keys outside the known roots, malformed lines and bytes that are
    // not UTF-8 are errors; the text is then rejected as a whole, so a damaged file is never
    // half-read (nor written back without the bytes it could not read).
    static std::optional<RegHive> Parse(const QByteArray& text, RegParseError* error = nullptr);
    QByteArray Serialize() const;

    bool KeyExists(const QString& keyPath) const;
    void CreateKey(const QString& keyPath);
    void DeleteKey(const QString& keyPath); // with its subkeys
    const RegValue* Value(const QString& keyPath, const QString& valueName) const;
    void SetValue(const QString& keyPath, const RegValue& value); // creates the key
    void DeleteValue(const QString& keyPath, const QString& valueName);

    bool operator==(const RegHive&) const = default;

private:
    struct Key {
        QString path; // as first spelled
        std::map<QString, RegValue> values; // by lower-case name
        bool operator==(const Key&) const = default;
    };
    static QString Fold(const QString& s) { return s.toLower(); }
    static QString NormalisePath(const QString& keyPath);

    std::map<QString, Key> m_keys; // by lower-case full path
};

} // namespace gd::desktop
