#pragma once
// The one place where the program talks to the user outside its own windows: message boxes,
// the default beep, yes/no questions, file and folder dialogs, opening a web page or file with
// the desktop's default action, and the wait cursor. It implements the core's questions to the
// user (IDocumentUser, IDeleteQuestion) and the start-up message box.
//
// Tests never see a modal box: they queue the next answers (AnswerNextBox, AnswerNextFileDialog)
// and every box or dialog taken from the queue is recorded instead of shown; a fake launcher
// records the pages and files that would have opened, and the wait of the link dialogs can be
// replaced so nothing sleeps.

#include "DocumentPorts.h"

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

class CGlimmerdriftApp;

// Answers of a message box, with the platform's numbers.
enum : int {
    IDOK = 1,
    IDCANCEL = 2,
    IDYES = 6,
    IDNO = 7,
};

class CUiServices final : public IDocumentUser {
public:
    enum class Buttons { Ok, OkCancel, YesNo };
    enum class MessageIcon { None, Information, Warning, Error, Question };

    // What a message box showed (or, in tests, would have shown).
    struct ShownBox {
        QString text;
        QString caption;
        Buttons buttons = Buttons::Ok;
        MessageIcon icon = MessageIcon::None;
        bool owned = false; // shown over the main window
    };

    CUiServices() = default;
    CUiServices(const CUiServices&) = delete;
    CUiServices& operator=(const CUiServices&) = delete;

    // The main window: owner of boxes and dialogs, repainted by progress updates. May be null.
    void SetMainWindow(QWidget* pMainWnd) { m_pMainWnd = pMainWnd; }
    QWidget* GetMainWindow() const { return m_pMainWnd; }

    // A modal message box; returns IDOK, IDCANCEL, IDYES or IDNO.
    int MessageBox(
        const QString& text, const QString& caption, Buttons buttons, MessageIcon icon, bool ownedByMainWindow = true);
    // Text from the string table, caption "Glimmerdrift", owned by the main window.
    int MessageBox(std::uint32_t textId, Buttons buttons, MessageIcon icon);
    void MessageBeep();

    // A file to open; empty when the user cancelled.
    QString GetOpenFileName(const QString& title, const QString& folder, const QString& filter);
    // A folder; empty when the user cancelled.
    QString BrowseForFolder(const QString& title, const QString& folder);

    // Opens a web address or a file with the desktop's default action. A target without a
    // scheme is a local path. False when nothing could be opened (the caller need not say so).
    bool OpenWithDefaultAction(const QString& target);
    // Waits `ms` milliseconds while the windows keep painting; clicks and keys that arrive
    // meanwhile are handled afterwards.
    void Wait(int ms);
    // The same with the wait cursor shown.
    void WaitWithWaitCursor(int ms);

    // IDocumentUser / IDeleteQuestion.
    void ShowMessage(const QString& text, const QString& caption, Icon icon) override;
    bool AskYesNo(const QString& text, const QString& caption) override;
    bool PromptSaveFile(const SaveDialogRequest& request, SaveDialogAnswer& answer) override;
    void SetWaitCursor(bool on) override;
    bool ConfirmMoveToTrash(const QString& path) override;

    // The core's start-up box (the language warning) becomes a warning box here.
    void InstallStartupMessageBox(CGlimmerdriftApp& app);

    // ---- Test seams ----
    // The next box shown returns `answer` without appearing; answers are used in order.
    void AnswerNextBox(int answer) { m_boxAnswers.push_back(answer); }
    // The next file or folder dialog returns `path` (nothing: cancelled) and, for the save
    // dialog, `filterIndex`; the request is recorded.
    void AnswerNextFileDialog(std::optional<QString> path, int filterIndex = 1);
    const std::vector<ShownBox>& ShownBoxes() const { return m_shownBoxes; }
    const std::vector<SaveDialogRequest>& SaveRequests() const { return m_saveRequests; }
    // Replaces the desktop's launcher; an empty function restores it.
    void SetLauncher(std::function<bool(const QUrl&)> launcher) { m_fnLaunch = std::move(launcher); }
    // Replaces the wait of Wait and WaitWithWaitCursor; an empty function restores the real one.
    void SetWaitFunction(std::function<void(int ms)> wait) { m_fnWait = std::move(wait); }
    // Forgets queued answers, records and replacements.
    void ResetTestSeams();

private:
    struct FileAnswer {
        std::optional<QString> path;
        int filterIndex = 1;
    };
    // True when a test queued an answer, which then fills `answer`.
    bool TakeFileAnswer(FileAnswer& answer);
    QWidget* Owner() const { return m_pMainWnd.data(); }

    QPointer<QWidget> m_pMainWnd;
    int m_nWaitCursors = 0;
    std::deque<int> m_boxAnswers;
    std::deque<FileAnswer> m_fileAnswers;
    std::vector<ShownBox> m_shownBoxes;
    std::vector<SaveDialogRequest> m_saveRequests;
    std::function<bool(const QUrl&)> m_fnLaunch;
    std::function<void(int)> m_fnWait;
};

// The one instance; lives on the user-interface thread.
CUiServices& UiServices();

// "%1" in a string-table text replaced by `insert` (message-insert style; "%%" is a percent sign).
QString FormatMessageText(const QString& text, const QString& insert);
