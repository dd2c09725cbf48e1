/*
 * Checks the settings layer that keeps values in registry-style hive files under a test home: a
 * user hive that the program writes and a machine hive read as a fallback. Each test writes its
 * hives as text in registry export format, then reads or writes through the global settings object
 * by setting id and inspects the files. A read tries the user hive, then the machine hive, then a
 * built-in default. Values of the wrong type, or longer than the layer holds, count as absent, and
 * writes go to the user hive only.
 */
#include "RegistrySettings.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <clocale>

namespace {

// Header and key lines in the export format of the hive files, with CRLF line ends.
const QByteArray kHeader = "Windows Registry Editor Version 5.00\r\n\r\n";
const QByteArray kUserKey = "[HKEY_CURRENT_USER\\Software\\ZELT\\Glimmerdrift2]\r\n";
const QByteArray kUserGui = "[HKEY_CURRENT_USER\\Software\\ZELT\\Glimmerdrift2\\GUI]\r\n";
const QByteArray kUserLogging = "[HKEY_CURRENT_USER\\Software\\ZELT\\Glimmerdrift2\\Logging]\r\n";
const QByteArray kMachineGui = "[HKEY_LOCAL_MACHINE\\Software\\ZELT\\Glimmerdrift2\\GUI]\r\n";

// ScopedTestHome gives each test an empty home, so every value here comes from the built-in
// defaults.
TEST(RegistrySettings, DefaultsWhenNothingIsStored)
{
    ScopedTestHome home;
    EXPECT_EQ(theSettings.GetInt(SettingId::CapturesPerSecond), 2);
    EXPECT_EQ(theSettings.GetInt(SettingId::BackgroundColor), 16777184);
    EXPECT_TRUE(theSettings.GetBool(SettingId::OriginalSize));
    EXPECT_FALSE(theSettings.GetBool(SettingId::ScaleToWindow));
    EXPECT_EQ(theSettings.GetInt(SettingId::MaxLogFileSize), 1048576);
    EXPECT_EQ(theSettings.GetString(SettingId::LogFileName), QString("Glimmerdrift.log"));
    EXPECT_EQ(theSettings.GetString(SettingId::PPCDLLName), QString("PPCCapture.dll"));
    EXPECT_EQ(theSettings.GetString(SettingId::LogFileExt), QString("*.log;*.txt"));
    EXPECT_EQ(theSettings.GetString(SettingId::CaptureCache), QString());
}

TEST(RegistrySettings, WrongTypesAndOverlongTextsCountAsAbsent)
{
    ScopedTestHome home;
    // A 259-character text is read back whole. A 300-character text exceeds what the layer holds
    // and reads as absent.
    const QString text259(259, 'x');
    const QString text300(300, 'y');
    // Each value here is stored with a type its setting does not accept: a text LogLevel, an
    // hex(2) text, a hex(b) number and a hex(4) value only two bytes long.
    home.WriteHive("user.reg",
        kHeader + kUserLogging + "\"LogLevel\"=\"3\"\r\n" + kUserKey + "\"CaptureCache\"=hex(2):41,00,00,00\r\n"
            + "\"CapturesPerSecond\"=hex(b):05,00,00,00,00,00,00,00\r\n" + "\"FormatIndex\"=hex(4):03,00\r\n"
            + "\"InitialDir\"=\"" + text259.toUtf8() + "\"\r\n" + "\"HelpFilePath\"=\"" + text300.toUtf8() + "\"\r\n"
            + kUserGui + "\"OriginalSize\"=dword:00000000\r\n\"StatusBar\"=dword:00000002\r\n");
    home.WriteHive("system.reg",
        kHeader + "[HKEY_LOCAL_MACHINE\\Software\\ZELT\\Glimmerdrift2]\r\n" + "\"HelpFilePath\"=\"from machine\"\r\n");
    // LogLevel stored as text is not taken, so the default 1 is read.
    EXPECT_EQ(theSettings.GetInt(SettingId::LogLevel), 1);
    EXPECT_EQ(theSettings.GetString(SettingId::CaptureCache), QString());
    // The hex(b) value is not taken for this setting, so the default 2 remains.
    EXPECT_EQ(theSettings.GetInt(SettingId::CapturesPerSecond), 2);
    EXPECT_EQ(theSettings.GetInt(SettingId::FormatIndex), 1); // a two-byte number is no 32-bit number
    EXPECT_EQ(theSettings.GetString(SettingId::InitialDir), text259);
    EXPECT_EQ(theSettings.GetString(SettingId::HelpFilePath), QString("from machine")); // 300 is absent: next hive
    // dword 0 reads false, and 2 reads true.
    EXPECT_FALSE(theSettings.GetBool(SettingId::OriginalSize));
    EXPECT_TRUE(theSettings.GetBool(SettingId::StatusBar)); // 2 is on
}

TEST(RegistrySettings, MachineHiveIsTheDefaultUntilTheUserWrites)
{
    ScopedTestHome home;
    // The machine hive holds 0x96 = 150 for the zoom. The user hive holds an empty language, which
    // is found there and read as empty.
    home.WriteHive("system.reg", kHeader + kMachineGui + "\"ZoomFactor\"=dword:00000096\r\n\"GUILanguage\"=\"DE\"\r\n");
    home.WriteHive("user.reg", kHeader + kUserGui + "\"GUILanguage\"=\"\"\r\n");
    EXPECT_EQ(theSettings.GetInt(SettingId::ZoomFactor), 150);
    EXPECT_EQ(theSettings.GetString(SettingId::GUILanguage), QString()); // the empty user text is a match
    // The write lands in the user hive and wins from then on. The machine hive file keeps its old
    // value.
    theSettings.SetInt(SettingId::ZoomFactor, 75);
    EXPECT_EQ(theSettings.GetInt(SettingId::ZoomFactor), 75);
    EXPECT_TRUE(ReadFileBytes(home.RegistryFolder() + "/system.reg").contains("dword:00000096"));
}

// Values are stored under the names exactly as the ids spell them, and each lands under its own
// subkey: Toolbar under GUI and LogLevel under Logging.
TEST(RegistrySettings, WritesGoToTheUserHiveWithTheStoredNames)
{
    ScopedTestHome home;
    theSettings.SetString(SettingId::ResorceDLLPath, "/opt/lang");
    theSettings.SetString(SettingId::ResouceDLLPrefix, "Lang");
    theSettings.SetBool(SettingId::Toolbar, false);
    theSettings.SetInt(SettingId::LogLevel, 3);
    EXPECT_EQ(theSettings.GetString(SettingId::ResorceDLLPath), QString("/opt/lang"));
    EXPECT_FALSE(theSettings.GetBool(SettingId::Toolbar));
    EXPECT_EQ(theSettings.GetInt(SettingId::LogLevel), 3);
    const QByteArray user = ReadFileBytes(home.RegistryFolder() + "/user.reg");
    EXPECT_TRUE(user.contains("\"ResorceDLLPath\"=\"/opt/lang\""));
    EXPECT_TRUE(user.contains("\"ResouceDLLPrefix\"=\"Lang\""));
    EXPECT_TRUE(user.contains("[HKEY_CURRENT_USER\\Software\\ZELT\\Glimmerdrift2\\GUI]\r\n\"Toolbar\"=dword:00000000"));
    EXPECT_TRUE(
        user.contains("[HKEY_CURRENT_USER\\Software\\ZELT\\Glimmerdrift2\\Logging]\r\n\"LogLevel\"=dword:00000003"));
}

// Ids without a setting read as empty, zero and false. Writes to them are dropped, so no user hive
// file is created.
TEST(RegistrySettings, UnknownIdsReadEmptyAndWriteNothing)
{
    ScopedTestHome home;
    for (const std::int32_t id : { 0, 7, 100, 999, -1 }) {
        EXPECT_EQ(theSettings.GetString(id), QString()) << id;
        EXPECT_EQ(theSettings.GetInt(id), 0) << id;
        EXPECT_FALSE(theSettings.GetBool(id)) << id;
        theSettings.SetString(id, "x");
        theSettings.SetInt(id, 1);
    }
    EXPECT_FALSE(QFile::exists(home.RegistryFolder() + "/user.reg"));
}

TEST(RegistrySettings, KeyPaths)
{
    // Key ids map to full key paths. A value id or an unknown number yields an empty path.
    const std::pair<std::int32_t, const char*> cases[] = {
        { SettingKeyId::Vendor, "Software\\ZELT" },
        { SettingKeyId::Product, "Software\\ZELT\\Glimmerdrift2" },
        { SettingKeyId::Logging, "Software\\ZELT\\Glimmerdrift2\\Logging" },
        { SettingKeyId::GUI, "Software\\ZELT\\Glimmerdrift2\\GUI" },
        { SettingKeyId::Desktop, "Software\\ZELT\\Glimmerdrift2\\Desktop" },
        { SettingKeyId::WindowsCEServices, "Software\\Microsoft\\Windows CE Services" },
        { SettingKeyId::AppManagerAppPath, "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\CEAPPMGR.EXE" },
        { SettingId::LogLevel, "" }, // a value id is no key
        { 42, "" },
    };
    for (const auto& [id, path] : cases)
        EXPECT_EQ(theSettings.BuildKeyPath(id), QString(path)) << id;
}

// Values under keys outside the product's own key are read too: one from the user hive, and the
// app path from the machine hive, where "@" names the key's default value.
TEST(RegistrySettings, DeviceLinkValuesAndTheKeysDefaultValue)
{
    ScopedTestHome home;
    home.WriteHive("user.reg",
        kHeader + "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows CE Services]\r\n"
            + "\"DeviceType\"=\"PocketPC\"\r\n");
    home.WriteHive("system.reg",
        kHeader + "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\CEAPPMGR.EXE]\r\n"
            + "@=\"/opt/glimmerdrift/bin/ceappmgr\"\r\n");
    EXPECT_EQ(theSettings.GetString(SettingId::DeviceType), QString("PocketPC"));
    EXPECT_EQ(theSettings.GetString(SettingId::AppManagerPath), QString("/opt/glimmerdrift/bin/ceappmgr"));
}

// The stored text keeps the letter. Reading under the "C" locale turns the one character it cannot
// hold into "?", while reading the same stored value under C.UTF-8 gives it back whole.
TEST(RegistrySettings, TextsMakeTheTripThroughTheCodePage)
{
    ScopedTestHome home;
    // The locale name is copied before it is changed, because setlocale may overwrite the text its
    // returned pointer refers to.
    const std::string old = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "C");
    theSettings.SetString(SettingId::InitialDir, QString::fromUtf8("/home/J\xc3\xbcrgen"));
    EXPECT_EQ(theSettings.GetString(SettingId::InitialDir), QString("/home/J?rgen"));
    std::setlocale(LC_ALL, "C.UTF-8");
    EXPECT_EQ(theSettings.GetString(SettingId::InitialDir), QString::fromUtf8("/home/J\xc3\xbcrgen"));
    // Restores the locale so later tests run under the one they started with.
    std::setlocale(LC_ALL, old.c_str());
}

} // namespace
