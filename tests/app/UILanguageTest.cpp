/*
 * Checks how the application picks and loads its user-interface language. The code comes from the
 * GUILanguage setting or else from the locale variables, and the matching ".rcc" library is loaded
 * from the configured folder with the configured prefix. English is tried when that load fails,
 * and if nothing loads a message box or a standard-error line says so. UILanguageTest points the
 * library folder at the test home, collects message boxes in m_boxes and opens the log at level 3.
 * LogLines strips the time stamps so whole call traces can be compared with the lines an Expect
 * builds.
 */
#include "GlimmerdriftApp.h"
#include "LogStream.h"
#include "RegistrySettings.h"
#include "ResourceHandler.h"
#include "StringTable.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>

namespace {

// The build's program folder, which holds the built language libraries that Offer copies from.
const QString kBuilt = GD_PROGRAM_FOLDER;

// Sets locale variables for one test and puts the old values back.
class ScopedLocale {
public:
    // Saves each of the three variables, or that it was unset, then unsets them all, so a test
    // starts with no locale from the environment.
    ScopedLocale()
    {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            ::unsetenv(name);
        }
    }
    // Puts the saved values back and unsets the variables that were absent before.
    ~ScopedLocale()
    {
        for (const auto& [name, value] : m_saved)
            value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
    }
    // Copying is disabled, so one set of saved values is never restored twice.
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;
    // Records nothing. A change survives the destructor only for variables outside kNames, and
    // every call here names one of the three inside it.
    static void Set(const char* name, const char* value) { ::setenv(name, value, 1); }

private:
    static constexpr const char* kNames[] = { "LC_ALL", "LC_MESSAGES", "LANG" };
    std::vector<std::pair<const char*, std::optional<std::string>>> m_saved;
};

class UILanguageTest : public ::testing::Test {
protected:
    // Makes the library folder and moves to the program folder, so that a relative "." means that
    // folder. It then resets the language state the global application keeps between tests, routes
    // message boxes into m_boxes as "caption|text" and opens the log.
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(Folder()));
        QDir::setCurrent(CGlimmerdriftApp::GetAppDirectory());
        theApp.m_strDefaultPrefix = "Glimmerdrift_";
        theApp.m_strProductName = "Glimmerdrift";
        theApp.m_strLanguage.clear();
        theApp.m_strHelpPath.clear();
        theApp.SetMessageBoxFunction(
            [this](const QString& text, const QString& caption) { m_boxes << caption + '|' + text; });
        theSettings.SetString(SettingId::ResorceDLLPath, Folder());
        theLog.Open(LogPath(), 3, 10'000'000);
    }
    // Drops the box hook so the global application does not keep a lambda that refers to this
    // fixture after it is gone.
    void TearDown() override
    {
        theLog.Close();
        theApp.GetResourceHandler()->Release();
        theApp.SetMessageBoxFunction({});
    }

    QString Folder() const { return m_home.Root() + "/lang"; }
    QString LogPath() const { return m_home.Root() + "/ui.log"; }
    // Puts a built language library into the test's folder, or a file that is none.
    void Offer(const QString& code, const QString& name = {}) const
    {
        // The copy may be given another name. QFile::copy does not overwrite an existing file,
        // which is why each case empties the folder first.
        QFile::copy(kBuilt + "/Glimmerdrift_" + code + ".rcc",
            Folder() + '/' + (name.isEmpty() ? "Glimmerdrift_" + code + ".rcc" : name));
    }
    // Writes content that is not a resource file, so the load fails on the content and not on a
    // missing file.
    void OfferJunk(const QString& name) const
    {
        QFile junk(Folder() + '/' + name);
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write("this is no resource file");
    }

    // The log without its time-stamp prefixes, one entry per file line.
    QStringList LogLines() const
    {
        // Closes the global log so the file is complete. Callers must reopen it before logging
        // more.
        theLog.Close();
        QStringList lines = QString::fromUtf8(ReadFileBytes(LogPath())).split("\r\n");
        // The CRLF-ended file leaves one empty last element, which is dropped here.
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        // Strips a leading prefix of two space-free fields, three digits and " : ". Lines without
        // that prefix stay as they are.
        static const QRegularExpression prefix(R"(^\S+ \S+ \d{3} : )");
        for (QString& line : lines)
            line.remove(prefix);
        return lines;
    }

    ScopedTestHome m_home;
    ScopedLocale m_locale;
    QStringList m_boxes;
};

// Expected log lines of the language choice.
struct Expect {
    // Each chain starts with the begin line of InitUILanguage and adds blocks in the order the
    // calls log them.
    QStringList lines { "CGlimmerdriftApp::InitUILanguage - begin" };
    // Lines that appear when the language comes from the locale instead of the setting.
    Expect& UserLanguage()
    {
        lines << "CGlimmerdriftApp::GetUserLanguage - begin"
              << "CGlimmerdriftApp::GetUserLanguage - end";
        return *this;
    }
    // One failed load: the result is 0, followed by the error number the case passes in.
    Expect& Failed(const QString& path, int error)
    {
        lines << "CGlimmerdriftApp::LoadResourceDllFromMarker - begin"
              << "CResourceHandler::LoadResourceDllFromPath(): load resource DLL:"
              << "path: " + path + " result: 0"
              << "Failed not load resource DLL: " + path + "error code: " + QString::number(error)
              << "CGlimmerdriftApp::LoadResourceDllFromMarker - end: false";
        return *this;
    }
    // The result shown is the handle of the library now loaded, so this can only be built after
    // the load has happened.
    Expect& Loaded(const QString& path, const QString& help)
    {
        lines << "CGlimmerdriftApp::LoadResourceDllFromMarker - begin"
              << "CResourceHandler::LoadResourceDllFromPath(): load resource DLL:"
              << "path: " + path + " result: " + QString::number(theApp.GetResourceHandler()->GetModuleHandle())
              << "Help-path: " + help << "CGlimmerdriftApp::LoadResourceDllFromMarker - end: true";
        return *this;
    }
    QStringList End(bool ok)
    {
        lines << QString("CGlimmerdriftApp::InitUILanguage - end: ") + (ok ? "true" : "false");
        return lines;
    }
};

TEST_F(UILanguageTest, LanguageChoices)
{
    const QString dir = Folder();
    const QString program = CGlimmerdriftApp::GetAppDirectory();
    const QString box = "Glimmerdrift|Failed to load resource DLL for language: EN";
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool ok;
        QString language;
        // A function rather than a list, because Loaded reads the module handle, which exists only
        // after InitUILanguage has run.
        std::function<QStringList()> lines;
        QStringList boxes;
    };
    // A German locale picks DE, and a missing or broken DE library falls back to EN. The setting
    // "en" is tried as written and fails before EN loads. With EN set and only DE offered, nothing
    // loads, the language stays empty and one box appears. "." as the folder means the program
    // folder, and a trailing separator doubles the slash. In each case the help path names the
    // program folder.
    const Case cases[] = {
        { "German locale, no setting", [&] { Offer("EN"), Offer("DE"), ScopedLocale::Set("LANG", "de_DE.UTF-8"); },
            true, "DE",
            [&] {
                return Expect()
                    .UserLanguage()
                    .Loaded(dir + "/Glimmerdrift_DE.rcc", program + "/Glimmerdrift_DE.chm")
                    .End(true);
            },
            {} },
        { "German library missing", [&] { Offer("EN"), ScopedLocale::Set("LANG", "de_DE.UTF-8"); }, true, "EN",
            [&] {
                return Expect()
                    .UserLanguage()
                    .Failed(dir + "/Glimmerdrift_DE.rcc", 2)
                    .Loaded(dir + "/Glimmerdrift_EN.rcc", program + "/Glimmerdrift_EN.chm")
                    .End(true);
            },
            {} },
        { "German file is no resource file",
            [&] { Offer("EN"), OfferJunk("Glimmerdrift_DE.rcc"), ScopedLocale::Set("LC_ALL", "de_AT.UTF-8"); }, true,
            "EN",
            [&] {
                return Expect()
                    .UserLanguage()
                    .Failed(dir + "/Glimmerdrift_DE.rcc", 8)
                    .Loaded(dir + "/Glimmerdrift_EN.rcc", program + "/Glimmerdrift_EN.chm")
                    .End(true);
            },
            {} },
        { "setting en on a case-sensitive file system",
            [&] { Offer("EN"), theSettings.SetString(SettingId::GUILanguage, "en"); }, true, "EN",
            [&] {
                return Expect()
                    .Failed(dir + "/Glimmerdrift_en.rcc", 2)
                    .Loaded(dir + "/Glimmerdrift_EN.rcc", program + "/Glimmerdrift_EN.chm")
                    .End(true);
            },
            {} },
        { "setting EN without an English library",
            [&] { Offer("DE"), theSettings.SetString(SettingId::GUILanguage, "EN"); }, false, "",
            [&] { return Expect().Failed(dir + "/Glimmerdrift_EN.rcc", 2).End(false); }, { box } },
        { "program folder with prefix Lang",
            [&] {
                // Removes any earlier copy first, since QFile::copy does not overwrite.
                QFile::remove(program + "/LangEN.rcc");
                QFile::copy(kBuilt + "/Glimmerdrift_EN.rcc", program + "/LangEN.rcc");
                theSettings.SetString(SettingId::ResorceDLLPath, ".");
                theSettings.SetString(SettingId::ResouceDLLPrefix, "Lang");
                theSettings.SetString(SettingId::GUILanguage, "EN");
            },
            true, "EN",
            [&] { return Expect().Loaded(program + "/LangEN.rcc", program + "/Glimmerdrift_EN.chm").End(true); }, {} },
        { "folder with a trailing separator",
            [&] {
                Offer("EN"), theSettings.SetString(SettingId::ResorceDLLPath, dir + '/'),
                    ScopedLocale::Set("LANG", "C");
            },
            true, "EN",
            [&] {
                return Expect()
                    .UserLanguage()
                    .Loaded(dir + "//Glimmerdrift_EN.rcc", program + "/Glimmerdrift_EN.chm")
                    .End(true);
            },
            {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resets the folder, the log, the language and prefix settings, the folder setting and the
        // locale variables, so nothing from the previous case carries over.
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        QFile::remove(LogPath());
        theLog.Open(LogPath(), 3, 10'000'000);
        for (const auto id : { SettingId::GUILanguage, SettingId::ResouceDLLPrefix })
            theSettings.SetString(id, "");
        theSettings.SetString(SettingId::ResorceDLLPath, dir);
        for (const char* name : { "LC_ALL", "LC_MESSAGES", "LANG" })
            ::unsetenv(name);
        m_boxes.clear();
        theApp.m_strLanguage.clear();
        c.arrange();

        EXPECT_EQ(theApp.InitUILanguage(), c.ok);
        EXPECT_EQ(theApp.m_strLanguage, c.language);
        EXPECT_EQ(LogLines(), c.lines());
        EXPECT_EQ(m_boxes, c.boxes);
        // Unloads before the next case, so its load starts with no library.
        theApp.GetResourceHandler()->Release();
    }
    // Removes the copy placed in the program folder, which lies outside the test home.
    QFile::remove(program + "/LangEN.rcc");
}

TEST_F(UILanguageTest, UserLanguageFromTheLocale)
{
    // The first of LC_ALL, LC_MESSAGES and LANG that is set decides, and its language part is
    // upper-cased, so "pt_BR" gives "PT". "C", "C.UTF-8", "POSIX" and no variable at all give EN,
    // and LC_ALL "de_CH" wins over LC_MESSAGES "fr_FR".
    const std::vector<std::pair<std::vector<std::pair<const char*, const char*>>, const char*>> cases = {
        { { { "LANG", "de_DE.UTF-8" } }, "DE" },
        { { { "LANG", "fr_FR@euro" } }, "FR" },
        { { { "LANG", "pt_BR" } }, "PT" },
        { { { "LANG", "C" } }, "EN" },
        { { { "LANG", "C.UTF-8" } }, "EN" },
        { { { "LANG", "POSIX" } }, "EN" },
        { {}, "EN" },
        { { { "LANG", "fr_FR.UTF-8" }, { "LC_MESSAGES", "de_DE.UTF-8" } }, "DE" },
        { { { "LC_MESSAGES", "fr_FR.UTF-8" }, { "LC_ALL", "de_CH.UTF-8" } }, "DE" },
    };
    for (const auto& [variables, expected] : cases) {
        for (const char* name : { "LC_ALL", "LC_MESSAGES", "LANG" })
            ::unsetenv(name);
        for (const auto& [name, value] : variables)
            ScopedLocale::Set(name, value);
        QString language;
        theApp.GetUserLanguage(language);
        EXPECT_EQ(language, QString(expected));
    }
}

TEST_F(UILanguageTest, StringTableFollowsTheLoadedLibrary)
{
    Offer("DE");
    CResourceHandler* handler = theApp.GetResourceHandler();
    // A return of 0 means the library was loaded.
    ASSERT_EQ(handler->LoadResourceDllFromPath(Folder() + "/Glimmerdrift_DE.rcc"), 0);
    EXPECT_EQ(LoadString(178), "Bereit");
    EXPECT_EQ(LoadString(4242), QString()); // no such entry
    EXPECT_NE(handler->GetModuleHandle(), 0);
    // Loading another library releases the first: one at a time.
    ASSERT_EQ(handler->LoadResourceDllFromPath(kBuilt + "/Glimmerdrift_EN.rcc"), 0);
    EXPECT_EQ(LoadString(178), "Ready");
    handler->Release();
    EXPECT_EQ(LoadString(178), QString());
    // After Release, the resource path the library provided is gone.
    EXPECT_FALSE(QFile::exists(":/lang/strings.json"));
}

TEST_F(UILanguageTest, HandlerReleasesItsLibraryWhenDestroyed)
{
    const QString prefix = "Glimmerdrift_";
    {
        // Leaving this scope destroys the handler, which unloads the library and its strings.
        CResourceHandler handler(prefix);
        ASSERT_EQ(handler.LoadResourceDllFromPath(kBuilt + "/Glimmerdrift_EN.rcc"), 0);
        EXPECT_TRUE(QFile::exists(":/lang/strings.json"));
    }
    EXPECT_FALSE(QFile::exists(":/lang/strings.json"));
    EXPECT_EQ(LoadString(1), QString());
}

TEST_F(UILanguageTest, HelpPathRules)
{
    CResourceHandler* handler = theApp.GetResourceHandler();
    theSettings.SetString(SettingId::HelpFilePath, "");
    // With no help path, only the file name is returned: the default prefix set in SetUp, then the
    // code, then ".chm".
    EXPECT_EQ(handler->BuildHelpFilePath("EN"), "Glimmerdrift_EN.chm");
    theSettings.SetString(SettingId::HelpFilePath, ".");
    theSettings.SetString(SettingId::HelpFilePrefix, "Doc");
    // The folder is joined with "/" without checking whether it already ends in one, which gives
    // the "//" below.
    EXPECT_EQ(handler->BuildHelpFilePath("DE"), "./DocDE.chm"); // "." is an ordinary folder here
    theSettings.SetString(SettingId::HelpFilePath, "/opt/help/");
    EXPECT_EQ(handler->BuildHelpFilePath("DE"), "/opt/help//DocDE.chm");
}

TEST_F(UILanguageTest, StartUpEndsWithoutAnyLibrary)
{
    theLog.Close();
    // The machine hive points the library folder at the empty test folder and asks for EN, so no
    // library can load.
    m_home.WriteHive("system.reg",
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\ZELT\\Glimmerdrift2]\r\n\"ResorceDLLPath\"=\""
            + Folder().toUtf8()
            + "\"\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\ZELT\\Glimmerdrift2\\GUI]\r\n"
              "\"GUILanguage\"=\"EN\"\r\n");
    // Start-up fails and shows exactly one box. ExitInstance still runs to undo what start-up did.
    EXPECT_FALSE(theApp.InitInstance());
    theApp.ExitInstance();
    EXPECT_EQ(m_boxes, QStringList { "Glimmerdrift|Failed to load resource DLL for language: EN" });

    // Headless, the program says the same on stderr and ends with a failure.
    QProcess program;
    program.start(GLIMMERDRIFT_EXE, {});
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_EQ(program.readAllStandardError(), "Glimmerdrift: Failed to load resource DLL for language: EN\n");
    EXPECT_EQ(program.readAllStandardOutput(), "");
}

// Only LANG is set, to German, so the program reports DE with its library file name and shows the
// German status text.
TEST(UILanguageProgram, GermanLocaleShowsTheGermanLibrary)
{
    ScopedTestHome home;
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // LC_ALL and LC_MESSAGES would win over LANG, so they are removed.
    environment.remove("LC_ALL");
    environment.remove("LC_MESSAGES");
    environment.insert("LANG", "de_DE.UTF-8");
    program.setProcessEnvironment(environment);
    program.start(GLIMMERDRIFT_EXE, {});
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitCode(), 0);
    const QString out = QString::fromUtf8(program.readAllStandardOutput());
    EXPECT_TRUE(out.contains("Language:      DE (Glimmerdrift_DE.rcc)\n")) << out.toStdString();
    EXPECT_TRUE(out.contains("Status:        Bereit\n")) << out.toStdString();
}

} // namespace
