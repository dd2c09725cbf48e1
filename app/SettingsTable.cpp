/*
 * Holds the constant tables the settings reader works from: registry keys by id and settings by
 * id, each setting naming its key, value name, type and default. A key row with parent 0 carries a
 * full path below a hive; any other key row is one segment under its parent. Key 300, for example,
 * resolves by walking GUI to Product to Vendor and joining the Vendor path, the Product name and
 * "GUI" with backslashes. Only the two span functions at the end are visible outside the file.
 */
#include "SettingsTable.h"

namespace {

// Key rows; every non-zero parentId here names another row of this table, so each chain ends at a
// row with parent 0.
constexpr SettingKey kKeys[] = {
    { SettingKeyId::WindowsCEServices, 0, u"Software\\Microsoft\\Windows CE Services" },
    { SettingKeyId::AppManagerAppPath, 0, u"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\CEAPPMGR.EXE" },
    { SettingKeyId::Vendor, 0, u"Software\\ZELT" },
    { SettingKeyId::Product, SettingKeyId::Vendor, u"Glimmerdrift2" },
    { SettingKeyId::Logging, SettingKeyId::Product, u"Logging" },
    { SettingKeyId::GUI, SettingKeyId::Product, u"GUI" },
    { SettingKeyId::Desktop, SettingKeyId::Product, u"Desktop" },
};

using enum SettingType;
// Setting rows; the type decides which default column counts. Text rows use defaultText and leave
// defaultNumber 0, while Number and Switch rows leave defaultText null and use defaultNumber.
// MaxLogFileSize's 1048576 is 1024 × 1024. The last row has an empty value name, so it reads the
// default value of its key.
constexpr SettingValue kValues[] = {
    { SettingId::LogFileName, SettingKeyId::Logging, u"LogFileName", Text, u"Glimmerdrift.log", 0 },
    { SettingId::LogLevel, SettingKeyId::Logging, u"LogLevel", Number, nullptr, 1 },
    { SettingId::MaxLogFileSize, SettingKeyId::Logging, u"MaxLogFileSize", Number, nullptr, 1048576 },
    { SettingId::ListLoadedDLLs, SettingKeyId::Logging, u"ListLoadedDLLs", Switch, nullptr, 1 },
    { SettingId::WindowPosLeft, SettingKeyId::GUI, u"WindowPosLeft", Number, nullptr, 200 },
    { SettingId::WindowPosTop, SettingKeyId::GUI, u"WindowPosTop", Number, nullptr, 200 },
    { SettingId::WindowPosRight, SettingKeyId::GUI, u"WindowPosRight", Number, nullptr, 900 },
    { SettingId::WindowPosBottom, SettingKeyId::GUI, u"WindowPosBottom", Number, nullptr, 700 },
    { SettingId::StatusBar, SettingKeyId::GUI, u"StatusBar", Switch, nullptr, 1 },
    { SettingId::Toolbar, SettingKeyId::GUI, u"Toolbar", Switch, nullptr, 1 },
    { SettingId::ScaleToWindow, SettingKeyId::GUI, u"ScaleToWindow", Switch, nullptr, 0 },
    { SettingId::FitToWidth, SettingKeyId::GUI, u"FitToWidth", Switch, nullptr, 0 },
    { SettingId::OriginalSize, SettingKeyId::GUI, u"OriginalSize", Switch, nullptr, 1 },
    { SettingId::ZoomFactor, SettingKeyId::GUI, u"ZoomFactor", Number, nullptr, 100 },
    { SettingId::GUILanguage, SettingKeyId::GUI, u"GUILanguage", Text, u"", 0 },
    { SettingId::ThumbViewWidth, SettingKeyId::GUI, u"ThumbViewWidth", Number, nullptr, 200 },
    // 0x00BBGGRR: red 224, green 255, blue 255.
    { SettingId::BackgroundColor, SettingKeyId::GUI, u"BackgroundColor", Number, nullptr, 16777184 },
    { SettingId::ShowThumbnailView, SettingKeyId::GUI, u"ShowThumbnailView", Switch, nullptr, 1 },
    // The desktop's defaults: menus with a 3D look, access keys underlined only when wanted.
    { SettingId::FlatMenus, SettingKeyId::Desktop, u"FlatMenus", Switch, nullptr, 0 },
    { SettingId::AlwaysShowKeyboardCues, SettingKeyId::Desktop, u"AlwaysShowKeyboardCues", Switch, nullptr, 0 },
    { SettingId::InitialDir, SettingKeyId::Product, u"InitialDir", Text, u"", 0 },
    { SettingId::HelpFilePath, SettingKeyId::Product, u"HelpFilePath", Text, u"", 0 },
    { SettingId::HelpFilePrefix, SettingKeyId::Product, u"HelpFilePrefix", Text, u"", 0 },
    // Both names are stored with exactly these letters; existing registries rely on them.
    { SettingId::ResorceDLLPath, SettingKeyId::Product, u"ResorceDLLPath", Text, u"", 0 },
    { SettingId::ResouceDLLPrefix, SettingKeyId::Product, u"ResouceDLLPrefix", Text, u"", 0 },
    { SettingId::LogFileExt, SettingKeyId::Product, u"LogFileExt", Text, u"*.log;*.txt", 0 },
    { SettingId::PPCDLLName, SettingKeyId::Product, u"PPCDLLName", Text, u"PPCCapture.dll", 0 },
    { SettingId::CaptureCache, SettingKeyId::Product, u"CaptureCache", Text, u"", 0 },
    { SettingId::FormatIndex, SettingKeyId::Product, u"FormatIndex", Number, nullptr, 1 },
    { SettingId::FormatOpenIndex, SettingKeyId::Product, u"FormatOpenIndex", Number, nullptr, 1 },
    { SettingId::FormatSaveIndex, SettingKeyId::Product, u"FormatSaveIndex", Number, nullptr, 1 },
    { SettingId::CapturesPerSecond, SettingKeyId::Product, u"CapturesPerSecond", Number, nullptr, 2 },
    { SettingId::RecordingFormat, SettingKeyId::Product, u"RecordingFormat", Number, nullptr, 0 },
    { SettingId::ShowActiveSyncHint, SettingKeyId::GUI, u"ShowActiveSyncHint", Switch, nullptr, 1 },
    { SettingId::ShowFirewallHint, SettingKeyId::GUI, u"ShowFirewallHint", Switch, nullptr, 1 },
    // Kept by the device-link service; the program only reads them.
    { SettingId::DeviceOemInfo, SettingKeyId::WindowsCEServices, u"DeviceOemInfo", Text, u"", 0 },
    { SettingId::DeviceType, SettingKeyId::WindowsCEServices, u"DeviceType", Text, u"", 0 },
    { SettingId::AppManagerPath, SettingKeyId::AppManagerAppPath, u"", Text, u"", 0 },
};

} // namespace

// Both arrays have static storage, so the returned spans stay valid for the whole run.
std::span<const SettingKey> SettingKeys()
{
    return kKeys;
}
// The span covers every row of kValues; callers find a setting by comparing ids, not by position.
std::span<const SettingValue> SettingValues()
{
    return kValues;
}
