#include "CodePage.h"

#include <QList>

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>

namespace gd::desktop {
namespace {

struct CodeSetNumber {
    const char* name;
    unsigned number;
};

constexpr CodeSetNumber kCodeSets[] = {
    { "UTF-8", 65001 },
    { "ANSI_X3.4-1968", 20127 },
    { "ISO-8859-1", 28591 },
    { "ISO-8859-2", 28592 },
    { "ISO-8859-5", 28595 },
    { "ISO-8859-7", 28597 },
    { "ISO-8859-9", 28599 },
    { "ISO-8859-15", 28605 },
    { "KOI8-R", 20866 },
    { "KOI8-U", 21866 },
    { "CP1250", 1250 },
    { "CP1251", 1251 },
    { "CP1252", 1252 },
    { "SHIFT_JIS", 932 },
    { "EUC-JP", 20932 },
    { "GB2312", 936 },
    { "GBK", 936 },
    { "BIG5", 950 },
    { "EUC-KR", 51949 },
    { "GB18030", 54936 },
};

const char* CodeSet()
{
    const char* set = ::nl_langinfo(CODESET);
    return set && *set ? set : "ANSI_X3.4-1968";
}

bool IsUtf8(const char* set)
{
    return std::strcmp(set, "UTF-8") == 0;
}

// Converts with iconv, replacing every sequence the target lacks (or the source gets wrong)
// with '?'. unitIn is the size of one input unit to skip on such a sequence.
QByteArray Convert(const char* from, const char* to, const char* in, size_t inLeft, size_t unitIn, bool wideOut)
{
    QByteArray out;
    const iconv_t cd = ::iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) // NOLINT(performance-no-int-to-ptr): iconv's error value
        return out;
    char buf[1024];
    auto* src = const_cast<char*>(in);
    while (inLeft > 0) {
        char* dst = buf;
        size_t outLeft = sizeof buf;
        const size_t r = ::iconv(cd, &src, &inLeft, &dst, &outLeft);
        out.append(buf, static_cast<qsizetype>(dst - buf));
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            const size_t skip = std::min(unitIn, inLeft);
            src += skip;
            inLeft -= skip;
            if (wideOut)
                out.append("?\0", 2);
            else
                out.append('?');
            ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    ::iconv_close(cd);
    return out;
}

} // namespace

unsigned AnsiCodePage()
{
    const char* set = CodeSet();
    for (const auto& entry : kCodeSets)
        if (::strcasecmp(entry.name, set) == 0)
            return entry.number;
    return 0;
}

QByteArray ToAnsi(const QString& text)
{
    const char* set = CodeSet();
    if (IsUtf8(set))
        return text.toUtf8();
    // UTF-32 input makes "skip one character" a fixed step, surrogate pairs included.
    const QList<uint> ucs4 = text.toUcs4();
    return Convert("UTF-32LE", set, reinterpret_cast<const char*>(ucs4.constData()),
        static_cast<size_t>(ucs4.size()) * 4, 4, false);
}

QString FromAnsi(const QByteArray& bytes)
{
    const char* set = CodeSet();
    if (IsUtf8(set))
        return QString::fromUtf8(bytes);
    const QByteArray utf16 = Convert(set, "UTF-16LE", bytes.constData(), static_cast<size_t>(bytes.size()), 1, true);
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(utf16.constData()), utf16.size() / 2);
}

QString RoundTripAnsi(const QString& text)
{
    return FromAnsi(ToAnsi(text));
}

// The locale decides how many digits of the year its short date shows.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-y2k"
std::string LocaleShortDate(const std::tm& t)
{
    char buf[64];
    return std::string(buf, std::strftime(buf, sizeof buf, "%x", &t));
}
#pragma GCC diagnostic pop

std::string LocaleTime(const std::tm& t)
{
    char buf[64];
    return std::string(buf, std::strftime(buf, sizeof buf, "%X", &t));
}

} // namespace gd::desktop
