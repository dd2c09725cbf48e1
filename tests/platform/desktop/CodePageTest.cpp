/*
 * Checks the code-page layer against the C library's locale. ScopedCLocale switches LC_ALL for the
 * length of one test and puts the previous locale back when it goes out of scope. Each test then
 * reads the reported code page, converts text in both directions, or formats a std::tm under that
 * locale.
 */
#include "CodePage.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

using namespace gd::desktop;

namespace {

// Switches the C library's locale for one test.
class ScopedCLocale {
public:
    // The previous locale is copied into a std::string before the switch, because the pointer
    // setlocale returns may be overwritten by the next setlocale call; m_old is initialised in the
    // list, so it is read before the body changes anything.
    explicit ScopedCLocale(const char* name)
        : m_old(std::setlocale(LC_ALL, nullptr))
    {
        m_ok = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~ScopedCLocale() { std::setlocale(LC_ALL, m_old.c_str()); }
    bool ok() const { return m_ok; }

private:
    std::string m_old;
    bool m_ok = false;
};

TEST(CodePage, AsciiLocaleReplacesWhatItLacks)
{
    ScopedCLocale c("C");
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(AnsiCodePage(), 20127u);
    // Each character outside ASCII becomes exactly one '?', whatever its UTF-8 length, and the
    // byte 0xff read back also comes out as '?'.
    EXPECT_EQ(ToAnsi(QString::fromUtf8("a\xc3\xa9-\xe2\x82\xac-\xf0\x9f\x98\x80")), QByteArray("a?-?-?"));
    EXPECT_EQ(FromAnsi(QByteArray("ok\xff")), QString("ok?"));
    EXPECT_EQ(RoundTripAnsi(QString::fromUtf8("Gr\xc3\xbc\xc3\x9f")), QString("Gr??"));
}

TEST(CodePage, Utf8LocaleKeepsEverything)
{
    ScopedCLocale c("C.UTF-8");
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(AnsiCodePage(), 65001u);
    const QString text = QString::fromUtf8("Gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x98\x80");
    EXPECT_EQ(RoundTripAnsi(text), text);
}

TEST(CodePage, LocaleDateAndTime)
{
    ScopedCLocale c("C");
    std::tm t {};
    t.tm_year = 126;
    t.tm_mon = 2;
    t.tm_mday = 4;
    t.tm_hour = 14;
    t.tm_min = 3;
    t.tm_sec = 7;
    // tm_mon counts from 0 and tm_year from 1900, so 2 prints as 03 and 126 prints as 26, in the C
    // locale's month/day/year order.
    EXPECT_EQ(LocaleShortDate(t), "03/04/26");
    EXPECT_EQ(LocaleTime(t), "14:03:07");
}

} // namespace
