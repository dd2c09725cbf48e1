#pragma once
// Every persistent setting, by numeric id (see SettingsTable.h). Reads look in the current
// user's hive, then the machine hive, then take the table's default; writes go to the current
// user's hive only. Nothing is cached and nothing is reported: a missing or mistyped value
// simply falls through to the next source. Safe to call from any thread.

#include "SettingsTable.h"

#include <QString>

#include <cstdint>

class CRegistrySettings {
public:
    QString GetString(std::int32_t id) const;
    std::int32_t GetInt(std::int32_t id) const;
    bool GetBool(std::int32_t id) const;

    void SetString(std::int32_t id, const QString& text) const;
    void SetInt(std::int32_t id, std::int32_t number) const;
    void SetBool(std::int32_t id, bool flag) const;

    // "Software\ZELT\Glimmerdrift2\GUI" for key 300; empty for an unknown key id.
    QString BuildKeyPath(std::int32_t keyId) const;

    // Whether a hive holds the setting as a text longer than kMaxTextLength, which reads take
    // for absent: callers that would otherwise store a default must not overwrite it.
    bool IsStoredTextTooLong(std::int32_t id) const;

    // Longest text a read accepts; a longer stored text counts as absent.
    static constexpr int kMaxTextLength = 259;
};

extern CRegistrySettings theSettings;
