#pragma once
// Read access to the loaded language library, by resource id, without widgets. The GUI builds
// its menus, dialogs, toolbars and cursors from what these return (ui/ResourceWidgets.h).
//
// Layout inside the library (paths below ":/lang/"):
//   strings.json            the string table, {"<id>": "<text>", ...}
//   menu/<id>.json          a menu: a list of popups {"text", "items"}; an item is
//                           {"id", "text"} (accelerator text after a tab), {"separator": true}
//                           or a nested popup {"text", "items"}
//   accelerator/<id>.json   an accelerator table: [{"key": "Ctrl+C", "id": 57634}, ...]
//   dialog/<id>.ui          a dialog layout; every control is named by its control id
//   toolbar/<id>.bin        a toolbar record: version, width, height, count, then count command
//                           ids (0 = separator), all 16-bit little-endian
//   toolbar/<id>.png        its picture strip, one picture per non-separator item, with alpha
//   cursor/<id>.png         a cursor picture, cursor/<id>.json its hot spot {"hotX", "hotY"}

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

enum class ResourceKind { StringTable, Menu, Accelerator, Dialog, ToolbarRecord, ToolbarBitmap, Cursor, CursorHotSpot };

// ":/lang/..." path of a resource (the id is ignored for the string table).
QString ResourcePath(ResourceKind kind, std::uint32_t id);
// The raw bytes; nothing when no library is loaded or it lacks the resource.
std::optional<QByteArray> LoadResourceData(ResourceKind kind, std::uint32_t id);

// The string table's JSON; entries whose key is not a number are skipped.
std::map<std::uint32_t, QString> ParseStringTable(const QByteArray& json);

struct MenuEntry {
    std::uint32_t id = 0; // command id; 0 for separators and popups
    QString text; // with '&' before the access key and the accelerator text after a tab
    bool separator = false;
    std::vector<MenuEntry> items; // a popup's entries
    bool IsPopup() const { return !separator && id == 0; }
};
// The top-level popups of a menu.
std::optional<std::vector<MenuEntry>> LoadMenuResource(std::uint32_t id);
std::optional<std::vector<MenuEntry>> ParseMenu(const QByteArray& json);

struct AcceleratorEntry {
    QString key; // portable key sequence text, "Ctrl+Shift+S"
    std::uint32_t command = 0;
};
std::optional<std::vector<AcceleratorEntry>> LoadAcceleratorTable(std::uint32_t id);

struct ToolbarResource {
    std::uint16_t version = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::vector<std::uint16_t> items; // command ids, 0 for a separator
};
std::optional<ToolbarResource> LoadToolbarResource(std::uint32_t id);
// Nothing when the record is shorter than its header or its count says.
std::optional<ToolbarResource> ParseToolbarRecord(const QByteArray& record);

struct CursorResource {
    QByteArray picture; // PNG
    int hotX = 0;
    int hotY = 0;
};
std::optional<CursorResource> LoadCursorResource(std::uint32_t id);
