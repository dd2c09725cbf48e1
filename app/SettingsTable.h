#pragma once
// The constant tables behind CRegistrySettings: which registry key and value each setting id
// names, its type and its default. Key ids and value ids share one number space.

#include <cstdint>
#include <span>

// Setting ids, named by their registry value names.
namespace SettingId {
inline constexpr std::int32_t LogFileName = 201;
inline constexpr std::int32_t LogLevel = 202;
inline constexpr std::int32_t MaxLogFileSize = 203;
inline constexpr std::int32_t ListLoadedDLLs = 204;
inline constexpr std::int32_t WindowPosLeft = 301;
inline constexpr std::int32_t WindowPosTop = 302;
inline constexpr std::int32_t WindowPosRight = 303;
inline constexpr std::int32_t WindowPosBottom = 304;
inline constexpr std::int32_t StatusBar = 305;
inline constexpr std::int32_t Toolbar = 306;
inline constexpr std::int32_t ScaleToWindow = 307;
inline constexpr std::int32_t FitToWidth = 308;
inline constexpr std::int32_t OriginalSize = 309;
inline constexpr std::int32_t ZoomFactor = 310;
inline constexpr std::int32_t GUILanguage = 311;
inline constexpr std::int32_t ThumbViewWidth = 312;
inline constexpr std::int32_t BackgroundColor = 313;
inline constexpr std::int32_t ShowThumbnailView = 314;
// The desktop's menu settings, which the program follows: menus drawn flat, and access keys
// underlined always instead of only while the keyboard works the menus.
inline constexpr std::int32_t FlatMenus = 401;
inline constexpr std::int32_t AlwaysShowKeyboardCues = 402;
inline constexpr std::int32_t InitialDir = 101;
inline constexpr std::int32_t HelpFilePath = 104;
inline constexpr std::int32_t HelpFilePrefix = 105;
inline constexpr std::int32_t ResorceDLLPath = 106;
inline constexpr std::int32_t ResouceDLLPrefix = 107;
inline constexpr std::int32_t LogFileExt = 108;
inline constexpr std::int32_t PPCDLLName = 109;
inline constexpr std::int32_t CaptureCache = 110;
inline constexpr std::int32_t FormatIndex = 111;
inline constexpr std::int32_t FormatOpenIndex = 112;
inline constexpr std::int32_t FormatSaveIndex = 113;
inline constexpr std::int32_t CapturesPerSecond = 116;
// The window's recordings: 0 an animated PNG, 1 an animated GIF.
inline constexpr std::int32_t RecordingFormat = 117;
inline constexpr std::int32_t ShowActiveSyncHint = 114;
inline constexpr std::int32_t ShowFirewallHint = 115;
inline constexpr std::int32_t DeviceOemInfo = 21;
inline constexpr std::int32_t DeviceType = 22;
inline constexpr std::int32_t AppManagerPath = 31;
} // namespace SettingId

// Key ids.
namespace SettingKeyId {
inline constexpr std::int32_t WindowsCEServices = 2;
inline constexpr std::int32_t AppManagerAppPath = 3;
inline constexpr std::int32_t Vendor = 1;
inline constexpr std::int32_t Product = 100;
inline constexpr std::int32_t Logging = 200;
inline constexpr std::int32_t GUI = 300;
inline constexpr std::int32_t Desktop = 400;
} // namespace SettingKeyId

enum class SettingType : std::int32_t { Text = 256, Number = 513, Switch = 514 };

struct SettingKey {
    std::int32_t id;
    std::int32_t parentId; // 0: the name is the whole path
    const char16_t* name;
};

struct SettingValue {
    std::int32_t id;
    std::int32_t keyId;
    const char16_t* valueName; // empty: the key's default value
    SettingType type;
    const char16_t* defaultText; // Text rows
    std::int32_t defaultNumber; // Number and Switch rows (a switch that is on is 1)
};

std::span<const SettingKey> SettingKeys();
std::span<const SettingValue> SettingValues();
