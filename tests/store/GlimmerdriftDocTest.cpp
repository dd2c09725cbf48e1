// The capture document with fake views, timers and user: the list, the selection rules,
// live mode, the save prompt and deleting the cache, all on real files in a test home.
#include "GlimmerdriftDoc.h"
#include "GlimmerdriftApp.h"
#include "LogStream.h"
#include "RegistrySettings.h"
#include "StoreTestSupport.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

namespace {

// Behaves like the thumbnail view: newest first, and a selection that changes calls the
// document's SelectItem unless live mode is on.
class FakeThumbnails : public IThumbnailList {
public:
    explicit FakeThumbnails(CGlimmerdriftDoc& doc)
        : m_doc(doc)
    {
    }
    int Rebuild() override
    {
        ++rebuilds;
        items.clear();
        for (const auto& item : m_doc.GetCaptures())
            items.push_back(item.get());
        std::stable_sort(
            items.begin(), items.end(), [](auto* a, auto* b) { return CScreenCapture::CompareByTime(a, b) < 0; });
        selected = -1;
        Select(m_doc.GetCurrentIndex());
        return static_cast<int>(items.size());
    }
    void SelectIndex(int index) override { Select(index); }
    void DeselectCurrent() override
    {
        ++deselects;
        selected = -1;
    }
    CScreenCapture* GetItemCapture(int index) const override
    {
        return index >= 0 && index < static_cast<int>(items.size()) ? items[static_cast<std::size_t>(index)] : nullptr;
    }
    int IndexOfCapture(const CScreenCapture* capture) const override
    {
        const auto it = std::find(items.begin(), items.end(), capture);
        return it == items.end() ? 0 : static_cast<int>(it - items.begin());
    }
    // A click on an item: the view calls SelectItem even in live mode.
    void Click(int index)
    {
        selected = index;
        m_doc.SelectItem(index);
    }

    std::vector<CScreenCapture*> items;
    int selected = -1;
    int rebuilds = 0;
    int deselects = 0;

private:
    void Select(int index)
    {
        if (index < 0 || index >= static_cast<int>(items.size()) || index == selected)
            return;
        selected = index;
        if (!m_doc.IsLiveMode())
            m_doc.SelectItem(index);
    }
    CGlimmerdriftDoc& m_doc;
};

class FakeViews : public IDocumentViews {
public:
    void UpdateAllViews() override { ++updates; }
    void ResetScrollSizes() override { ++resets; }
    void RedrawScreenshotView() override { ++redraws; }
    IThumbnailList* GetThumbnailView() override { return thumbnails; }
    IThumbnailList* thumbnails = nullptr;
    int updates = 0;
    int resets = 0;
    int redraws = 0;
};

class FakeTimers : public IFrameTimers {
public:
    void SetTimer(int id, int periodMs) override { running[id] = periodMs; }
    void KillTimer(int id) override { running.erase(id); }
    std::map<int, int> running;
};

class FakeUser : public IDocumentUser {
public:
    bool ConfirmMoveToTrash(const QString&) override { return confirmDelete; }
    void ShowMessage(const QString& text, const QString& caption, Icon icon) override
    {
        messages.push_back(text + '|' + caption);
        lastIcon = icon;
    }
    bool AskYesNo(const QString& text, const QString& caption) override
    {
        questions.push_back(text + '|' + caption);
        return answerYes;
    }
    bool PromptSaveFile(const SaveDialogRequest& request, SaveDialogAnswer& answer) override
    {
        requests.push_back(request);
        if (saveAnswers.empty())
            return false;
        answer = saveAnswers.front();
        saveAnswers.erase(saveAnswers.begin());
        return true;
    }
    void SetWaitCursor(bool on) override { waitCursor += on ? 1 : -1; }

    bool confirmDelete = true;
    bool answerYes = true;
    std::vector<QString> messages;
    std::vector<QString> questions;
    Icon lastIcon = Icon::Information;
    std::vector<SaveDialogRequest> requests;
    std::vector<SaveDialogAnswer> saveAnswers;
    int waitCursor = 0;
};

class DocumentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(Cache()));
        theSettings.SetString(SettingId::CaptureCache, Cache());
        views.thumbnails = &thumbnails;
        doc.AttachViews(&views);
        doc.AttachTimers(&timers);
        doc.AttachUser(&user);
    }
    QString Cache() const { return home.Root() + "/cache"; }
    // Writes captures in the order given, each created after the one written before.
    void WriteCaptures(std::initializer_list<const char*> names, const QString& folder = QString())
    {
        const QByteArray bmp = DeviceBmp(12, 16);
        for (const char* name : names) {
            const QString path = (folder.isEmpty() ? Cache() : folder) + '/' + name;
            ASSERT_TRUE(WriteCreatedAfter(m_lastCreated, path, [&] {
                return CScreenCapture::WriteToFile(path, bmp.constData(), static_cast<std::size_t>(bmp.size()));
            }));
            m_lastCreated = FileCreationTime(path);
        }
    }
    // Start-up: the document reads the cache, then the thumbnail view's first update.
    void Start()
    {
        ASSERT_TRUE(doc.OnNewDocument());
        doc.RefreshThumbnails();
    }
    QString CurrentName() const { return doc.GetCurrent() ? doc.GetCurrent()->GetName() : QString("(none)"); }
    std::vector<QString> ListedNames() const
    {
        std::vector<QString> names;
        for (auto* item : thumbnails.items)
            names.push_back(item->GetName());
        return names;
    }

    ScopedTestHome home;
    ScopedEnglishStrings strings;
    std::optional<std::chrono::nanoseconds> m_lastCreated; // of the capture written last
    CGlimmerdriftDoc doc;
    FakeThumbnails thumbnails { doc };
    FakeViews views;
    FakeTimers timers;
    FakeUser user;
};

TEST_F(DocumentTest, EmptyOrMissingCacheGivesAnEmptyList)
{
    Start();
    EXPECT_TRUE(doc.GetCaptures().empty());
    EXPECT_EQ(doc.GetCurrent(), nullptr);
    EXPECT_EQ(doc.GetThumbCount(), 0); // the copy command stays disabled
    EXPECT_EQ(views.resets, 1);
    EXPECT_EQ(doc.GetShownCapture(), nullptr);

    theSettings.SetString(SettingId::CaptureCache, Cache() + "/missing");
    doc.ReadCaptureCache();
    EXPECT_TRUE(doc.GetCaptures().empty());
}

TEST_F(DocumentTest, ListsPicturesOnlyAndTheNewestIsCurrent)
{
    WriteCaptures({ "GD_20080412_093015.png", "GD_20080412_093016.jpg" });
    WriteBytes(Cache() + "/readme.txt", "text");
    QDir(Cache()).mkdir("sub.png");
    Start();
    EXPECT_EQ(doc.GetCaptures().size(), 2u);
    EXPECT_EQ(doc.GetThumbCount(), 2);
    EXPECT_EQ(CurrentName(), "GD_20080412_093016.jpg");
    EXPECT_EQ(doc.GetShownCapture(), doc.GetCurrent());
    EXPECT_GT(views.updates, 0);
}

TEST_F(DocumentTest, LargeCacheIsReadOnSeveralThreadsWithoutMixingPictures)
{
    // Enough files for the worker threads; every seventh is not a picture, and the sizes differ
    // from file to file so that a picture given to the wrong item shows.
    for (int i = 0; i < 60; ++i) {
        const QString path = Cache() + QString::asprintf("/GD_%02d.png", i);
        if (i % 7 == 3) {
            WriteBytes(path, "not a picture");
        } else {
            const QByteArray bmp = DeviceBmp(i + 1, 2);
            ASSERT_TRUE(CScreenCapture::WriteToFile(path, bmp.constData(), static_cast<std::size_t>(bmp.size())));
        }
    }
    doc.ReadCaptureCache();
    ASSERT_EQ(doc.GetCaptures().size(), 60u);
    for (const auto& item : doc.GetCaptures()) {
        const int i = item->GetName().mid(3, 2).toInt();
        EXPECT_EQ(item->GetWidth(), i % 7 == 3 ? 0 : i + 1) << item->GetName().toStdString();
        EXPECT_EQ(item->GetPath(), Cache() + '/' + item->GetName());
        EXPECT_EQ(item->GetFormat(), CScreenCapture::FormatPng);
    }
}

TEST_F(DocumentTest, DeletingFollowsThePositionRules)
{
    WriteCaptures({ "GD_1.png", "GD_2.png", "GD_3.png" });
    Start();
    ASSERT_EQ(ListedNames(), (std::vector<QString> { "GD_3.png", "GD_2.png", "GD_1.png" }));

    // Declined: nothing changes.
    thumbnails.Click(1);
    user.confirmDelete = false;
    doc.DeleteCurrent();
    EXPECT_EQ(CurrentName(), "GD_2.png");
    EXPECT_EQ(doc.GetCaptures().size(), 3u);

    // The middle one: the one that takes its place becomes current.
    user.confirmDelete = true;
    doc.DeleteCurrent();
    EXPECT_EQ(ListedNames(), (std::vector<QString> { "GD_3.png", "GD_1.png" }));
    EXPECT_EQ(CurrentName(), "GD_1.png");
    EXPECT_EQ(thumbnails.selected, 1);
    EXPECT_TRUE(QFile::exists(home.Home() + "/.local/share/Trash/files/GD_2.png"));

    // The last one: the new last one becomes current.
    doc.DeleteCurrent();
    EXPECT_EQ(CurrentName(), "GD_3.png");
    EXPECT_EQ(doc.GetThumbCount(), 1);

    // The only one: none is current, the views are told.
    const int updates = views.updates;
    doc.DeleteCurrent();
    EXPECT_EQ(doc.GetCurrent(), nullptr);
    EXPECT_TRUE(doc.GetCaptures().empty());
    EXPECT_EQ(doc.GetThumbCount(), 0);
    EXPECT_GT(views.updates, updates);
    EXPECT_TRUE(QDir(Cache()).isEmpty());
}

TEST_F(DocumentTest, LiveModeEntersAndLeaves)
{
    WriteCaptures({ "GD_1.png", "GD_2.png", "GD_3.png" });
    Start();
    thumbnails.Click(2);

    doc.StartLiveMode();
    EXPECT_TRUE(doc.IsLiveMode());
    EXPECT_EQ(doc.GetCurrent(), nullptr);
    EXPECT_EQ(timers.running.at(3), 500); // CapturesPerSecond defaults to 2
    EXPECT_EQ(thumbnails.deselects, 1);
    EXPECT_EQ(doc.GetShownCapture()->GetWidth(), 0); // no frame yet

    // Selecting a thumbnail ends live mode with the first item current.
    thumbnails.Click(2);
    EXPECT_FALSE(doc.IsLiveMode());
    EXPECT_EQ(timers.running.count(3), 0u);
    EXPECT_EQ(CurrentName(), "GD_3.png");

    doc.StartLiveMode();
    doc.StopLiveMode();
    EXPECT_FALSE(doc.IsLiveMode());
    EXPECT_EQ(timers.running.count(3), 0u);
    EXPECT_EQ(CurrentName(), "GD_3.png");

    doc.RedrawScreenshotView();
    EXPECT_EQ(views.redraws, 1);
}

TEST_F(DocumentTest, LiveTimerPeriodFromCapturesPerSecond)
{
    const std::pair<int, int> cases[]
        = { { 1, 1000 }, { 2, 500 }, { 3, 333 }, { 0, 1000 }, { -4, 1000 }, { 5000, 10 } };
    for (const auto& [perSecond, period] : cases) {
        theSettings.SetInt(SettingId::CapturesPerSecond, perSecond);
        doc.StartLiveMode();
        EXPECT_EQ(timers.running.at(3), period) << perSecond;
        doc.StopLiveMode();
    }
}

TEST_F(DocumentTest, LiveFramesKeepOnlyTheNewestFile)
{
    Start();
    doc.StartLiveMode();
    WriteCaptures({ "GD_20080412_093015.png" });
    doc.ShowLiveFrame("GD_20080412_093015.png");
    EXPECT_EQ(doc.GetShownCapture()->GetWidth(), 12);

    WriteCaptures({ "GD_20080412_093016.png" });
    doc.ShowLiveFrame("GD_20080412_093016.png");
    EXPECT_FALSE(QFile::exists(Cache() + "/GD_20080412_093015.png"));
    EXPECT_EQ(doc.GetLastLiveFile(), Cache() + "/GD_20080412_093016.png");

    // A second frame in the same second replaces the file under the same name; it is the
    // newest frame's file and stays.
    const QByteArray bigger = DeviceBmp(20, 30);
    ASSERT_TRUE(CScreenCapture::WriteToFile(
        Cache() + "/GD_20080412_093016.png", bigger.constData(), static_cast<std::size_t>(bigger.size())));
    doc.ShowLiveFrame("GD_20080412_093016.png");
    EXPECT_EQ(doc.GetShownCapture()->GetWidth(), 20);
    EXPECT_TRUE(QFile::exists(Cache() + "/GD_20080412_093016.png"));
    EXPECT_TRUE(doc.GetCaptures().empty()); // live frames never enter the list

    // The document takes the last live file with it.
    {
        CGlimmerdriftDoc other;
        WriteCaptures({ "GD_20080412_093017.png" });
        other.ShowLiveFrame("GD_20080412_093017.png");
    }
    EXPECT_FALSE(QFile::exists(Cache() + "/GD_20080412_093017.png"));
}

TEST_F(DocumentTest, SavePromptSuggestsAndCompletesNames)
{
    WriteCaptures({ "GD_20080412_093015.png" });
    Start();
    const QString out = home.Root() + "/out";
    QDir().mkpath(out);

    // First prompt: the name without extension, on the .png filter.
    user.saveAnswers.push_back({ out + "/GD_20080412_093015", 2 });
    EXPECT_TRUE(doc.DoSave());
    ASSERT_EQ(user.requests.size(), 1u);
    const SaveDialogRequest& first = user.requests[0];
    EXPECT_EQ(first.fileName, "GD_20080412_093015");
    EXPECT_EQ(first.filterIndex, 2);
    EXPECT_EQ(first.defaultExtension, ".png");
    EXPECT_EQ(first.title, "Save capture as");
    EXPECT_EQ(first.filter, CScreenCapture::BuildFileFilter());
    EXPECT_TRUE(first.overwritePrompt && first.pathMustExist && first.hideReadOnly);
    EXPECT_TRUE(QFile::exists(out + "/GD_20080412_093015.png"));
    EXPECT_EQ(user.waitCursor, 0);

    // "holiday" with the JPEG filter: the filter's extension is added.
    user.saveAnswers.push_back({ out + "/holiday", 3 });
    EXPECT_TRUE(doc.DoSave());
    EXPECT_EQ(user.requests[1].filterIndex, 2);
    EXPECT_TRUE(QFile::exists(out + "/holiday.jpg"));
    EXPECT_EQ(doc.GetSaveFilterIndex(), 2);

    // Later prompts start on the filter chosen last; "holiday.jpeg" is kept as typed.
    user.saveAnswers.push_back({ out + "/holiday.jpeg", 1 });
    EXPECT_TRUE(doc.DoSave());
    EXPECT_EQ(user.requests[2].filterIndex, 3);
    const QString verdict = IndependentCheck(out + "/holiday.jpeg");
    const bool checkedIndependently = verdict != "skip";
    if (checkedIndependently) {
        EXPECT_TRUE(verdict.startsWith("jpeg 12 16")) << verdict.toStdString();
    }

    // Other endings of 3 or 4 letters are kept; anything else gets the extension.
    user.saveAnswers.push_back({ out + "/notes.txt", 2 });
    EXPECT_FALSE(doc.DoSave()); // no coder for .txt
    user.saveAnswers.push_back({ out + "/v1.2", 2 });
    EXPECT_TRUE(doc.DoSave());
    EXPECT_TRUE(QFile::exists(out + "/v1.2.png"));

    // A completed name that exists was never asked about: the dialog comes again with it.
    const QByteArray before = ReadFileBytes(out + "/holiday.jpg");
    user.saveAnswers.push_back({ out + "/holiday", 3 });
    EXPECT_FALSE(doc.DoSave()); // the second dialog is cancelled
    EXPECT_EQ(user.requests.back().fileName, "holiday.jpg");
    EXPECT_EQ(ReadFileBytes(out + "/holiday.jpg"), before);

    // Cancelled, or nothing current: nothing saved.
    EXPECT_FALSE(doc.DoSave());
    doc.SelectItem(5);
    EXPECT_EQ(doc.GetCurrent(), nullptr);
    EXPECT_FALSE(doc.DoSave());
    if (!checkedIndependently)
        GTEST_SKIP() << "python3 missing: the saved JPEG was not checked by check_picture.py";
}

TEST_F(DocumentTest, SuggestedNameCutsTwoExtensionsAtMost)
{
    QString path;
    user.saveAnswers.push_back({ home.Root() + "/a", 1 });
    EXPECT_TRUE(doc.PromptFileName("a.b.c.png", path));
    EXPECT_EQ(user.requests.back().fileName, "a.b");
    EXPECT_EQ(user.requests.back().filterIndex, 2); // .png is format index 1
    EXPECT_EQ(path, home.Root() + "/a.bmp");
}

TEST_F(DocumentTest, DeletingTheCacheTakesOnlyTheChosenFormat)
{
    WriteCaptures({ "GD_1.png", "GD_2.jpg", "GD_3.PNG" });
    WriteBytes(Cache() + "/readme.txt", "text");
    Start();
    theSettings.SetInt(SettingId::FormatIndex, 1); // .png

    user.answerYes = false;
    doc.DeleteCaptureCache();
    ASSERT_EQ(user.questions.size(), 1u);
    EXPECT_EQ(user.questions[0], "Move all captures of this format to the trash? " + Cache() + "|Glimmerdrift");
    EXPECT_EQ(doc.GetCaptures().size(), 3u);

    user.answerYes = true;
    doc.DeleteCaptureCache();
    EXPECT_EQ(ListedNames(), (std::vector<QString> { "GD_2.jpg" }));
    EXPECT_EQ(CurrentName(), "GD_2.jpg");
    EXPECT_TRUE(QFile::exists(Cache() + "/readme.txt"));
    EXPECT_TRUE(QFile::exists(home.Home() + "/.local/share/Trash/files/GD_1.png"));

    // An index without an extension would match every file: nothing goes.
    const QString logPath = home.Root() + "/test.log";
    theLog.Open(logPath, 3, 1000000);
    theSettings.SetInt(SettingId::FormatIndex, 7);
    doc.DeleteCaptureCache();
    theLog.Close();
    EXPECT_EQ(doc.GetCaptures().size(), 1u);
    EXPECT_TRUE(QFile::exists(Cache() + "/readme.txt"));
    EXPECT_TRUE(
        ReadFileBytes(logPath).contains("Failed to delete capture cache: " + QFile::encodeName(Cache()) + "/*"));
}

TEST_F(DocumentTest, AddingFilesAndCaptures)
{
    WriteCaptures({ "GD_1.png" });
    Start();

    // Not a picture name: the message, nothing added.
    doc.AddFile(Cache(), "readme.txt");
    ASSERT_EQ(user.messages.size(), 1u);
    EXPECT_EQ(user.messages[0], "This file is not a picture.|Glimmerdrift");
    EXPECT_EQ(user.lastIcon, IDocumentUser::Icon::Error);
    EXPECT_EQ(doc.GetCaptures().size(), 1u);

    // A new capture goes to the front and becomes current.
    WriteCaptures({ "GD_2.png" });
    doc.AddCapture("GD_2.png");
    EXPECT_EQ(doc.GetCaptures().front()->GetName(), "GD_2.png");
    EXPECT_EQ(CurrentName(), "GD_2.png");
    EXPECT_EQ(doc.GetThumbCount(), 2);

    // The same second again: the file was replaced, the list keeps one item for it.
    WriteCaptures({ "GD_2.png" });
    doc.AddCapture("GD_2.png");
    EXPECT_EQ(doc.GetCaptures().size(), 2u);
    EXPECT_EQ(CurrentName(), "GD_2.png");

    // A picture from elsewhere joins the list where it is.
    const QString elsewhere = home.Root() + "/elsewhere";
    QDir().mkpath(elsewhere);
    WriteCaptures({ "photo.bmp" }, elsewhere);
    EXPECT_TRUE(doc.OnOpenDocument(elsewhere + "/photo.bmp"));
    EXPECT_EQ(CurrentName(), "photo.bmp");
    EXPECT_EQ(doc.GetCurrent()->GetFolder(), elsewhere);
    EXPECT_EQ(doc.GetCaptures().size(), 3u);
    EXPECT_FALSE(QFile::exists(Cache() + "/photo.bmp"));
    EXPECT_TRUE(doc.OnOpenDocument(elsewhere + "/notes.txt"));
    EXPECT_EQ(user.messages.size(), 2u);
}

TEST_F(DocumentTest, TitleNamesProductTextAndVersion)
{
    doc.SetTitle("ignored");
    EXPECT_EQ(doc.GetTitle(), "Glimmerdrift - Capture tool " + CGlimmerdriftApp::GetAppVersion() + " ");
}

TEST(DocumentWithoutPortsTest, WorksWithNothingAttached)
{
    const ScopedTestHome home;
    CGlimmerdriftDoc doc;
    EXPECT_TRUE(doc.OnNewDocument());
    doc.SelectItem(0);
    doc.StartLiveMode();
    doc.StopLiveMode();
    doc.DeleteCurrent();
    doc.DeleteCaptureCache();
    EXPECT_FALSE(doc.DoSave());
    EXPECT_EQ(doc.GetCurrent(), nullptr);
}

} // namespace
