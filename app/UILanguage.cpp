#include "GlimmerdriftApp.h"

#include "LogStream.h"
#include "RegistrySettings.h"
#include "ResourceHandler.h"

#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr char kFallbackLanguage[] = "EN";
// The longest full help path start-up accepts; a longer one stays as built.
constexpr qsizetype kMaxFullPath = 259;

// The messages locale as the C library picks it: LC_ALL, then LC_MESSAGES, then LANG.
QString MessagesLocale()
{
    for (const char* name : { "LC_ALL", "LC_MESSAGES", "LANG" }) {
        const char* value = std::getenv(name);
        if (value && *value)
            return QString::fromLocal8Bit(value);
    }
    return {};
}

} // namespace

bool CGlimmerdriftApp::InitUILanguage()
{
    bool ok = false;
    const CLogScope trace("CGlimmerdriftApp::InitUILanguage", ok);
    QString language = theSettings.GetString(SettingId::GUILanguage);
    if (language.isEmpty())
        GetUserLanguage(language);

    ok = LoadResourceDllFromMarker(language);
    if (!ok) {
        if (language != kFallbackLanguage) {
            language = kFallbackLanguage;
            ok = LoadResourceDllFromMarker(language);
        }
        if (!ok) {
            // No library, so no translated text: this one is fixed.
            const QString text = QStringLiteral("Failed to load resource DLL for language: ") + language;
            if (m_pfnMessageBox)
                m_pfnMessageBox(text, m_strProductName);
            else
                std::fprintf(stderr, "%s: %s\n", qPrintable(m_strProductName), qPrintable(text));
        }
    }
    if (ok)
        m_strLanguage = language;
    return ok;
}

// "de_DE.UTF-8" gives "DE"; the C and POSIX locales (and none at all) count as English.
void CGlimmerdriftApp::GetUserLanguage(QString& strLanguage) const
{
    const CLogScope trace("CGlimmerdriftApp::GetUserLanguage");
    QString locale = MessagesLocale();
    for (const QChar cut : { QChar('.'), QChar('@'), QChar('_') })
        if (const auto at = locale.indexOf(cut); at >= 0)
            locale.truncate(at);
    if (locale.isEmpty() || locale == "C" || locale == "POSIX")
        locale = kFallbackLanguage;
    strLanguage = locale.left(2).toUpper();
}

bool CGlimmerdriftApp::LoadResourceDllFromMarker(const QString& strLanguage)
{
    bool loaded = false;
    const CLogScope trace("CGlimmerdriftApp::LoadResourceDllFromMarker", loaded);
    loaded = m_pResourceHandler->LoadResourceDllForLanguage(strLanguage) == 0;
    if (loaded) {
        QString help = m_pResourceHandler->BuildHelpFilePath(strLanguage);
        // Relative paths resolve against the current directory, which is the program folder.
        if (const QString full = QFileInfo(help).absoluteFilePath(); !full.isEmpty() && full.size() <= kMaxFullPath)
            help = full;
        LogAt(3) << "Help-path: " << help;
        m_strHelpPath = help;
    }
    return loaded;
}
