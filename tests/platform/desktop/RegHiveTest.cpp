/*
 * Tests the registry text format and the layers built on it. RegHive::Parse turns text under the
 * "Windows Registry Editor Version 5.00" header into keys and typed values held as raw bytes;
 * strings are stored as UTF-16 with a terminating zero, and dwords as little-endian. Malformed
 * text or text that is not UTF-8 is rejected with the failing line number, and Serialize must give
 * text that parses back to an equal hive. HiveFile moves an unreadable file aside before writing a
 * fresh one, and the Registry functions write the current-user hive but refuse writes to the
 * machine hive.
 */
#include "RegHive.h"
#include "HiveFile.h"
#include "Registry.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

using namespace gd::desktop;

namespace {

const QString kKey = "HKEY_CURRENT_USER\\Software\\ZELT";

RegHive ParseOk(const QByteArray& text)
{
    RegParseError err;
    auto hive = RegHive::Parse("Windows Registry Editor Version 5.00\r\n\r\n" + text, &err);
    EXPECT_TRUE(hive.has_value()) << "line " << err.line << ": " << err.message.toStdString();
    return hive.value_or(RegHive {});
}

// Each int is truncated to a char, so 0xff gives the byte 0xff and 0 gives an embedded zero, which
// a string literal could not hold.
QByteArray Bytes(std::initializer_list<int> b)
{
    QByteArray out;
    for (int x : b)
        out.append(static_cast<char>(x));
    return out;
}

// label names the test instance, line is one value line as it would appear in a file, name is the
// value looked up afterwards, and type and data are what the parse must produce.
struct ValueCase {
    const char* label;
    const char* line;
    const char* name;
    std::uint32_t type;
    QByteArray data;
};

class RegValueSyntax : public ::testing::TestWithParam<ValueCase> { };

TEST_P(RegValueSyntax, ParsesToTypeAndBytes)
{
    const ValueCase& c = GetParam();
    // The value line is wrapped in a section for kKey, since a value outside any key is rejected.
    const RegHive hive = ParseOk("[" + kKey.toUtf8() + "]\r\n" + QByteArray(c.line) + "\r\n");
    const RegValue* v = hive.Value(kKey, QString::fromUtf8(c.name));
    ASSERT_NE(v, nullptr) << c.line;
    EXPECT_EQ(v->type, c.type) << c.line;
    // Bytes are compared as hex, so a failure shows both byte sequences readably.
    EXPECT_EQ(v->data.toHex(), c.data.toHex()) << c.line;
}

// "hi" becomes h,0,i,0 plus a terminating 0,0, and dword:0000002a is stored little-endian as 2a 00
// 00 00. A trailing backslash continues a hex list on the next, indented line, and the value
// written "CaseKept" is found as "casekept". Each instance is named by its label, so labels must
// be unique and usable as test names.
INSTANTIATE_TEST_SUITE_P(AllSyntaxes, RegValueSyntax,
    ::testing::Values(ValueCase { "String", R"("a"="hi")", "a", kRegSz, Bytes({ 'h', 0, 'i', 0, 0, 0 }) },
        ValueCase { "EscapedQuoteAndBackslash", R"("q\"uote"="back\\slash \"x\"")", "q\"uote", kRegSz,
            RegValue::FromString({}, "back\\slash \"x\"").data },
        ValueCase { "DefaultValue", R"(@="default")", "", kRegSz, RegValue::FromString({}, "default").data },
        ValueCase { "Dword", R"("n"=dword:0000002a)", "n", kRegDword, Bytes({ 0x2a, 0, 0, 0 }) },
        ValueCase { "DwordInCapitals", R"("n"=DWORD:FFFFFFFF)", "n", kRegDword, Bytes({ 0xff, 0xff, 0xff, 0xff }) },
        ValueCase { "Binary", R"("b"=hex:01,02,ff)", "b", kRegBinary, Bytes({ 1, 2, 0xff }) },
        ValueCase { "EmptyBinary", R"("b"=hex:)", "b", kRegBinary, QByteArray() },
        ValueCase { "BinaryOnTwoLines", "\"b\"=hex:01,02,\\\r\n  03,04", "b", kRegBinary, Bytes({ 1, 2, 3, 4 }) },
        ValueCase { "ExpandString", R"("e"=hex(2):41,00,00,00)", "e", kRegExpandSz, Bytes({ 0x41, 0, 0, 0 }) },
        ValueCase { "MultiString", R"("m"=hex(7):61,00,00,00,62,00,00,00,00,00)", "m", kRegMultiSz,
            Bytes({ 0x61, 0, 0, 0, 0x62, 0, 0, 0, 0, 0 }) },
        ValueCase {
            "Qword", R"("q"=hex(b):01,00,00,00,00,00,00,00)", "q", kRegQword, Bytes({ 1, 0, 0, 0, 0, 0, 0, 0 }) },
        ValueCase { "NameInAnyCase", R"("CaseKept"="x")", "casekept", kRegSz, RegValue::FromString({}, "x").data },
        ValueCase { "Utf8String", "\"u\"=\"Gr\xc3\xbc\xc3\x9f\xe2\x82\xac\"", "u", kRegSz,
            RegValue::FromString({}, QString::fromUtf8("Gr\xc3\xbc\xc3\x9f\xe2\x82\xac")).data }),
    [](const ::testing::TestParamInfo<ValueCase>& c) { return std::string(c.param.label); });

TEST(RegHive, DeletionsAndCommentsApplyInOrder)
{
    // Lines apply in order: "gone" is set and then deleted by =-, and the [-...] section removes
    // the Other key together with its value x.
    const RegHive hive = ParseOk("; a comment\r\n"
                                 "[HKEY_CURRENT_USER\\Software\\ZELT\\Sub]\r\n"
                                 "\"gone\"=\"1\"\r\n"
                                 "\"kept\"=\"2\"\r\n"
                                 "\"gone\"=-\r\n"
                                 "[HKEY_CURRENT_USER\\Software\\Other]\r\n"
                                 "\"x\"=dword:1\r\n"
                                 "[-HKEY_CURRENT_USER\\Software\\Other]\r\n");
    const QString sub = kKey + "\\Sub";
    EXPECT_EQ(hive.Value(sub, "gone"), nullptr);
    // Value names match in any case, as "kept" is found as "KEPT".
    EXPECT_NE(hive.Value(sub, "KEPT"), nullptr);
    EXPECT_TRUE(hive.KeyExists(kKey)); // a parent of an existing key exists
    EXPECT_FALSE(hive.KeyExists("HKEY_CURRENT_USER\\Software\\Other"));
}

TEST(RegHive, RejectsMalformedText)
{
    const QByteArray header = "Windows Registry Editor Version 5.00\r\n";
    // Among the rejected texts are the REGEDIT4 header, a dword with nine hex digits (more than 32
    // bits), hex bytes written with one digit, an unknown escape, and text with no header at all.
    const QByteArray bad[] = {
        "REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\n",
        header + "\"v\"=\"outside a key\"\r\n",
        header + "[HKEY_CURRENT_USER\\A\r\n",
        header + "[NOT_A_ROOT\\A]\r\n",
        header + "[HKEY_CURRENT_USER\\A]\r\n\"v\"=\"unterminated\r\n",
        header + "[HKEY_CURRENT_USER\\A]\r\n\"v\"=dword:123456789\r\n",
        header + "[HKEY_CURRENT_USER\\A]\r\n\"v\"=dword:xyz\r\n",
        header + "[HKEY_CURRENT_USER\\A]\r\n\"v\"=hex:1,2\r\n",
        header + "[HKEY_CURRENT_USER\\A]\r\n\"v\"=hex(zz):01\r\n",
        header + "[HKEY_CURRENT_USER\\A]\r\n\"v\" \"no equals\"\r\n",
        header + "[HKEY_CURRENT_USER\\A]\r\n\"v\"=\"bad \\q escape\"\r\n",
        header + "[HKEY_CURRENT_USER\\A]\r\nnot a value\r\n",
        QByteArray("\xff\xfe\x00garbage", 10),
    };
    for (const QByteArray& text : bad) {
        RegParseError err;
        EXPECT_FALSE(RegHive::Parse(text, &err).has_value()) << text.toStdString();
        // Every rejection names a line, counted from 1.
        EXPECT_GT(err.line, 0);
    }
}

// Text that is not UTF-8 is rejected, not decoded with replacement characters: a hive that
// was read that way would be written back without the bytes it held. The error names the line.
TEST(RegHive, RejectsTextThatIsNotUtf8)
{
    const QByteArray header = "Windows Registry Editor Version 5.00\r\n[HKEY_CURRENT_USER\\A]\r\n";
    const std::pair<const char*, QByteArray> bad[] = {
        { "Latin-1 letter", "\"v\"=\"caf\xe9\"\r\n" },
        { "lone continuation byte", "\"v\"=\"\x80\"\r\n" },
        { "cut sequence", "\"v\"=\"\xe2\x82\"\r\n" },
        { "overlong slash", "\"v\"=\"\xc0\xaf\"\r\n" },
        { "encoded surrogate", "\"v\"=\"\xed\xa0\x80\"\r\n" },
        { "in a value name", "\"\xff\"=dword:00000001\r\n" },
    };
    for (const auto& [label, line] : bad) {
        RegParseError err;
        EXPECT_FALSE(RegHive::Parse(header + "\"ok\"=\"\xe2\x82\xac\"\r\n" + line, &err).has_value()) << label;
        EXPECT_EQ(err.line, 4) << label;
    }
    // Valid multi-byte sequences, including a four-byte one, are accepted.
    EXPECT_TRUE(RegHive::Parse(header + "\"v\"=\"\xe2\x82\xac \xf0\x9f\x98\x80\"\r\n").has_value());
}

TEST(RegHive, SerializeRoundTripsEveryType)
{
    RegHive hive;
    hive.SetValue(kKey, RegValue::FromString("text", "with \"quotes\" and \\ backslash"));
    hive.SetValue(kKey, RegValue::FromString("", "default value"));
    // A name or text with line breaks is not written as a plain quoted string.
    hive.SetValue(kKey, RegValue::FromString("multi\nline", "a\r\nb")); // not a plain string: hex(1)
    hive.SetValue(kKey, RegValue::FromDword("n", 0xdeadbeef));
    hive.SetValue(kKey, RegValue { "bin", kRegBinary, QByteArray(200, '\x7f') });
    hive.SetValue(kKey, RegValue::FromString("exp", "%HOME%", kRegExpandSz));
    hive.SetValue(kKey, RegValue { "q", kRegQword, QByteArray(8, '\x01') });
    // Two bytes under the dword type cannot be written as dword:xxxxxxxx, yet they must come back
    // as the same two bytes for the equality below to hold.
    hive.SetValue(kKey, RegValue { "short dword", kRegDword, QByteArray(2, '\x01') });
    // Texts that start like a byte order mark, either way round, are texts like any other.
    hive.SetValue(kKey, RegValue::FromString("mark", QChar(0xFEFF) + QStringLiteral("0")));
    hive.SetValue(kKey, RegValue::FromString("swapped mark", QChar(0xFFFE) + QStringLiteral("ab")));
    // A key with no values must survive the round trip as a section of its own.
    hive.CreateKey(kKey + "\\Empty");
    auto again = RegHive::Parse(hive.Serialize());
    ASSERT_TRUE(again.has_value()) << hive.Serialize().toStdString();
    // The parsed hive must equal the original in every key and value, including each type and each
    // byte.
    EXPECT_EQ(*again, hive);
    // Key names are matched in any case.
    EXPECT_TRUE(again->KeyExists(kKey + "\\EMPTY"));
}

TEST(HiveFile, MalformedFileIsKeptAsideNotOverwritten)
{
    ScopedTestHome home;
    const QString path = home.RegistryFolder() + "/user.reg";
    home.WriteHive("user.reg", "this is not a hive");
    HiveFile file(path);
    RegHive hive;
    // Text with no header does not load and gives EBADMSG.
    EXPECT_EQ(file.Load(hive), EBADMSG);
    // The update still succeeds: the unreadable file is renamed to user.reg.broken-<something>,
    // byte for byte, and a new hive holding only the new value takes its place.
    EXPECT_EQ(file.Update([](RegHive& h) { h.SetValue(kKey, RegValue::FromDword("n", 1)); }), 0);
    const QStringList aside = QDir(home.RegistryFolder()).entryList({ "user.reg.broken-*" });
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(ReadFileBytes(home.RegistryFolder() + '/' + aside[0]), "this is not a hive");
    ASSERT_EQ(file.Load(hive), 0);
    EXPECT_NE(hive.Value(kKey, "n"), nullptr);
}

TEST(Registry, UserHiveIsWrittenMachineHiveIsReadOnly)
{
    ScopedTestHome home;
    home.WriteHive("system.reg",
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\ZELT]\r\n\"m\"=dword:00000007\r\n");
    // The machine hive is read-only, so a write to it gives EACCES and leaves the file alone.
    EXPECT_EQ(RegSetValue(RegRoot::LocalMachine, "Software\\ZELT", RegValue::FromDword("m", 1)), EACCES);
    // Both the key path and the value name are matched in any case.
    EXPECT_EQ(RegQueryValue(RegRoot::LocalMachine, "software\\zelt", "M")->data, RegValue::FromDword({}, 7).data);
    // Machine values are not visible under the current user's root.
    EXPECT_FALSE(RegQueryValue(RegRoot::CurrentUser, "Software\\ZELT", "m").has_value());

    EXPECT_EQ(RegSetValue(RegRoot::CurrentUser, "Software\\ZELT", RegValue::FromString("s", "v")), 0);
    // Writing a value under Software\ZELT also makes its parent Software exist.
    EXPECT_TRUE(RegKeyExists(RegRoot::CurrentUser, "Software"));
    EXPECT_TRUE(ReadFileBytes(home.RegistryFolder() + "/user.reg").contains("[HKEY_CURRENT_USER\\Software\\ZELT]"));
    // The value is deleted through a name written in another case.
    EXPECT_EQ(RegDeleteValue(RegRoot::CurrentUser, "Software\\ZELT", "S"), 0);
    EXPECT_FALSE(RegQueryValue(RegRoot::CurrentUser, "Software\\ZELT", "s").has_value());
}

} // namespace
