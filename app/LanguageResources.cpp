/*
 * Maps each resource kind and id to a path in the Qt resource tree, reads the bytes, and parses
 * them into plain structs for the GUI. Each Load function reads through LoadResourceData or
 * LoadJson and then parses. Menus and toolbar records also have separate Parse functions that take
 * bytes directly. A missing file and unreadable content both give an empty optional, so callers
 * cannot tell the two apart.
 */
#include "LanguageResources.h"

#include "ResourceHandler.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QString Root()
{
    return QStringLiteral(":") + CResourceHandler::kResourceRoot + '/';
}

std::optional<QJsonDocument> LoadJson(ResourceKind kind, std::uint32_t id)
{
    const auto data = LoadResourceData(kind, id);
    if (!data)
        return std::nullopt;
    QJsonParseError error {};
    QJsonDocument document = QJsonDocument::fromJson(*data, &error);
    // A parse error gives a null document. The error detail is dropped, so a broken file looks
    // like a missing one.
    if (document.isNull())
        return std::nullopt;
    return document;
}

std::vector<MenuEntry> ParseMenuItems(const QJsonArray& items)
{
    std::vector<MenuEntry> entries;
    for (const auto& value : items) {
        const QJsonObject object = value.toObject();
        MenuEntry entry;
        // Missing keys read as false, empty text and 0. An object with only "text" and "items", or
        // a value that is not an object, becomes an entry that IsPopup counts as a popup.
        entry.separator = object["separator"].toBool();
        entry.text = object["text"].toString();
        entry.id = static_cast<std::uint32_t>(object["id"].toInteger());
        if (object.contains("items"))
            entry.items = ParseMenuItems(object["items"].toArray());
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::uint16_t Word(const QByteArray& data, qsizetype offset)
{
    // Little-endian: the bytes 0x34 then 0x12 give 0x1234. The caller must make sure that offset +
    // 1 lies inside data.
    return static_cast<std::uint16_t>(
        static_cast<std::uint8_t>(data[offset]) | (static_cast<std::uint8_t>(data[offset + 1]) << 8));
}

} // namespace

QString ResourcePath(ResourceKind kind, std::uint32_t id)
{
    const QString number = QString::number(id);
    switch (kind) {
    case ResourceKind::StringTable:
        return Root() + "strings.json";
    case ResourceKind::Menu:
        return Root() + "menu/" + number + ".json";
    case ResourceKind::Accelerator:
        return Root() + "accelerator/" + number + ".json";
    case ResourceKind::Dialog:
        return Root() + "dialog/" + number + ".ui";
    case ResourceKind::ToolbarRecord:
        return Root() + "toolbar/" + number + ".bin";
    case ResourceKind::ToolbarBitmap:
        return Root() + "toolbar/" + number + ".png";
    case ResourceKind::Cursor:
        return Root() + "cursor/" + number + ".png";
    case ResourceKind::CursorHotSpot:
        return Root() + "cursor/" + number + ".json";
    }
    // Reached only for a value outside the enum. The empty path does not open, so LoadResourceData
    // returns nothing.
    return {};
}

std::optional<QByteArray> LoadResourceData(ResourceKind kind, std::uint32_t id)
{
    QFile file(ResourcePath(kind, id));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

std::map<std::uint32_t, QString> ParseStringTable(const QByteArray& json)
{
    std::map<std::uint32_t, QString> table;
    // Invalid JSON or a top-level array yields an empty object, so the table comes back empty
    // rather than failing.
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        bool ok = false;
        // Keys such as "12a" or "-1" fail toUInt and are skipped.
        const std::uint32_t id = it.key().toUInt(&ok);
        if (ok)
            table[id] = it.value().toString();
    }
    return table;
}

std::optional<std::vector<MenuEntry>> ParseMenu(const QByteArray& json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    // A menu must be a top-level array; an object or invalid JSON gives nothing.
    if (!document.isArray())
        return std::nullopt;
    return ParseMenuItems(document.array());
}

std::optional<std::vector<MenuEntry>> LoadMenuResource(std::uint32_t id)
{
    const auto data = LoadResourceData(ResourceKind::Menu, id);
    return data ? ParseMenu(*data) : std::nullopt;
}

std::optional<std::vector<AcceleratorEntry>> LoadAcceleratorTable(std::uint32_t id)
{
    const auto document = LoadJson(ResourceKind::Accelerator, id);
    if (!document || !document->isArray())
        return std::nullopt;
    std::vector<AcceleratorEntry> table;
    for (const auto& value : document->array()) {
        const QJsonObject object = value.toObject();
        // Entries are not checked: one without "key" or "id" gets an empty key or command 0.
        table.push_back({ object["key"].toString(), static_cast<std::uint32_t>(object["id"].toInteger()) });
    }
    return table;
}

std::optional<ToolbarResource> ParseToolbarRecord(const QByteArray& record)
{
    if (record.size() < 8)
        return std::nullopt;
    ToolbarResource toolbar;
    toolbar.version = Word(record, 0);
    toolbar.width = Word(record, 2);
    toolbar.height = Word(record, 4);
    const std::uint16_t count = Word(record, 6);
    // A count of 3 needs 8 + 2 * 3 = 14 bytes, so a 13-byte record fails. Bytes beyond the count
    // are ignored. The count is widened before the arithmetic.
    if (record.size() < 8 + 2 * qsizetype { count })
        return std::nullopt;
    for (std::uint16_t i = 0; i < count; ++i)
        toolbar.items.push_back(Word(record, 8 + 2 * qsizetype { i }));
    return toolbar;
}

std::optional<ToolbarResource> LoadToolbarResource(std::uint32_t id)
{
    const auto data = LoadResourceData(ResourceKind::ToolbarRecord, id);
    return data ? ParseToolbarRecord(*data) : std::nullopt;
}

std::optional<CursorResource> LoadCursorResource(std::uint32_t id)
{
    auto picture = LoadResourceData(ResourceKind::Cursor, id);
    // The hot spot is optional: if it is missing or is not valid JSON, the hot spot stays at 0, 0.
    // Without the picture there is no cursor at all.
    const auto hotSpot = LoadJson(ResourceKind::CursorHotSpot, id);
    if (!picture)
        return std::nullopt;
    CursorResource cursor;
    cursor.picture = std::move(*picture);
    if (hotSpot) {
        cursor.hotX = hotSpot->object()["hotX"].toInt();
        cursor.hotY = hotSpot->object()["hotY"].toInt();
    }
    return cursor;
}
