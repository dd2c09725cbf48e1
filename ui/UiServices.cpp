/*
 * Implements the user-facing services with Qt message boxes, file dialogs, the desktop launcher
 * and the override cursor. Each service has a test seam: queued box and file answers are used
 * first and recorded, and nothing is shown. Replaceable launch and wait functions stand in for the
 * desktop. Message boxes turn Qt's buttons into the platform's answer numbers. The document's
 * questions go through MessageBox, so tests see them too.
 */
#include "UiServices.h"

#include "GlimmerdriftApp.h"
#include "LogStream.h"
#include "StringTable.h"
#include "UIResourceIds.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTimer>

namespace {

constexpr char kProductName[] = "Glimmerdrift";

QMessageBox::Icon ToQtIcon(CUiServices::MessageIcon icon)
{
    switch (icon) {
    case CUiServices::MessageIcon::Information:
        return QMessageBox::Information;
    case CUiServices::MessageIcon::Warning:
        return QMessageBox::Warning;
    case CUiServices::MessageIcon::Error:
        return QMessageBox::Critical;
    case CUiServices::MessageIcon::Question:
        return QMessageBox::Question;
    case CUiServices::MessageIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// Every icon except error and question is shown as information.
CUiServices::MessageIcon FromDocumentIcon(IDocumentUser::Icon icon)
{
    switch (icon) {
    case IDocumentUser::Icon::Error:
        return CUiServices::MessageIcon::Error;
    case IDocumentUser::Icon::Question:
        return CUiServices::MessageIcon::Question;
    case IDocumentUser::Icon::Information:
        break;
    }
    return CUiServices::MessageIcon::Information;
}

// A scheme of two letters or more; "C:" alone is a drive, not a scheme.
bool HasUrlScheme(const QString& target)
{
    // The scheme needs at least two characters before the colon, so "ftp:" counts as a scheme
    // while "C:" does not.
    static const QRegularExpression scheme("^[A-Za-z][A-Za-z0-9+.-]+:");
    return scheme.match(target).hasMatch();
}

} // namespace

CUiServices& UiServices()
{
    // Created on first use and kept until the program ends.
    static CUiServices services;
    return services;
}

QString FormatMessageText(const QString& text, const QString& insert)
{
    QString result;
    result.reserve(text.size() + insert.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Only "%1" not followed by a digit is replaced, so "%10" stays as written, and a "%" at
        // the very end is copied unchanged. For example, "Delete %1? 100%%" with "a.txt" gives
        // "Delete a.txt? 100%".
        if (text[i] == '%' && i + 1 < text.size()) {
            if (text[i + 1] == '1' && (i + 2 >= text.size() || !text[i + 2].isDigit())) {
                result += insert;
                ++i;
                continue;
            }
            if (text[i + 1] == '%') {
                result += '%';
                ++i;
                continue;
            }
        }
        result += text[i];
    }
    return result;
}

int CUiServices::MessageBox(
    const QString& text, const QString& caption, Buttons buttons, MessageIcon icon, bool ownedByMainWindow)
{
    // The record shows the ownership that would really have applied, so a box asked over a missing
    // main window counts as unowned.
    const bool owned = ownedByMainWindow && Owner() != nullptr;
    // A queued answer takes the place of the box: it is returned and the box is recorded, but
    // nothing appears.
    if (!m_boxAnswers.empty()) {
        const int answer = m_boxAnswers.front();
        m_boxAnswers.pop_front();
        m_shownBoxes.push_back({ text, caption, buttons, icon, owned });
        return answer;
    }

    QMessageBox::StandardButtons standard = QMessageBox::Ok;
    if (buttons == Buttons::OkCancel)
        standard = QMessageBox::Ok | QMessageBox::Cancel;
    else if (buttons == Buttons::YesNo)
        standard = QMessageBox::Yes | QMessageBox::No;
    QMessageBox box(ToQtIcon(icon), caption, text, standard, owned ? Owner() : nullptr);
    // exec gives back the standard button that was clicked, or another value when the box was
    // dismissed.
    switch (box.exec()) {
    case QMessageBox::Ok:
        return IDOK;
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    default:
        // Escape or the close box: the answer that does nothing.
        return buttons == Buttons::YesNo ? IDNO : (buttons == Buttons::Ok ? IDOK : IDCANCEL);
    }
}

int CUiServices::MessageBox(std::uint32_t textId, Buttons buttons, MessageIcon icon)
{
    return MessageBox(LoadString(textId), kProductName, buttons, icon);
}

void CUiServices::MessageBeep()
{
    QApplication::beep();
}

void CUiServices::AnswerNextFileDialog(std::optional<QString> path, int filterIndex)
{
    m_fileAnswers.push_back({ std::move(path), filterIndex });
}

bool CUiServices::TakeFileAnswer(FileAnswer& answer)
{
    if (m_fileAnswers.empty())
        return false;
    // Answers are used in queue order, one per dialog, and the open, folder and save dialogs share
    // the queue.
    answer = std::move(m_fileAnswers.front());
    m_fileAnswers.pop_front();
    return true;
}

QString CUiServices::GetOpenFileName(const QString& title, const QString& folder, const QString& filter)
{
    // A queued cancel (no path) gives the same empty string as a real cancel.
    if (FileAnswer answer; TakeFileAnswer(answer))
        return answer.path.value_or(QString());
    return QFileDialog::getOpenFileName(Owner(), title, folder, filter);
}

QString CUiServices::BrowseForFolder(const QString& title, const QString& folder)
{
    if (FileAnswer answer; TakeFileAnswer(answer))
        return answer.path.value_or(QString());
    return QFileDialog::getExistingDirectory(Owner(), title, folder);
}

bool CUiServices::PromptSaveFile(const SaveDialogRequest& request, SaveDialogAnswer& answer)
{
    if (FileAnswer given; TakeFileAnswer(given)) {
        // Only the save dialog records its request, so a test can check what the document asked
        // for.
        m_saveRequests.push_back(request);
        if (!given.path)
            return false;
        answer.path = *given.path;
        answer.filterIndex = given.filterIndex;
        return true;
    }

    QFileDialog dialog(Owner(), request.title, request.folder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // No default suffix: the document completes the name itself.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.overwritePrompt);
    // The filters arrive as one ";;"-joined string, and empty pieces are dropped.
    const QStringList filters = request.filter.split(";;", Qt::SkipEmptyParts);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // filterIndex is 1-based; a value out of range leaves the dialog's own choice.
        if (request.filterIndex >= 1 && request.filterIndex <= filters.size())
            dialog.selectNameFilter(filters[request.filterIndex - 1]);
    }
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    answer.path = dialog.selectedFiles().constFirst();
    // indexOf gives -1 when the chosen filter is not in the list, which becomes 1. The second
    // filter, for example, gives 2.
    answer.filterIndex = std::max<int>(1, static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1);
    return true;
}

bool CUiServices::OpenWithDefaultAction(const QString& target)
{
    if (target.isEmpty()) {
        LogAt(1) << "Failed to open an empty target";
        return false;
    }
    // A target without a scheme is made absolute against the current directory and then turned
    // into a file URL.
    const QUrl url = HasUrlScheme(target) ? QUrl(target, QUrl::StrictMode)
                                          : QUrl::fromLocalFile(QFileInfo(target).absoluteFilePath());
    // An invalid URL never reaches the launcher and counts as not opened.
    const bool opened = url.isValid() && (m_fnLaunch ? m_fnLaunch(url) : QDesktopServices::openUrl(url));
    if (!opened)
        LogAt(1) << "Failed to open " << target;
    return opened;
}

void CUiServices::Wait(int ms)
{
    if (m_fnWait) {
        m_fnWait(ms);
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    // User input is left out of the loop and stays queued until the wait ends, while painting and
    // timers still run.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void CUiServices::WaitWithWaitCursor(int ms)
{
    SetWaitCursor(true);
    Wait(ms);
    SetWaitCursor(false);
}

void CUiServices::ShowMessage(const QString& text, const QString& caption, Icon icon)
{
    MessageBox(text, caption, Buttons::Ok, FromDocumentIcon(icon), false);
}

bool CUiServices::AskYesNo(const QString& text, const QString& caption)
{
    return MessageBox(text, caption, Buttons::YesNo, MessageIcon::Question) == IDYES;
}

void CUiServices::SetWaitCursor(bool on)
{
    // Each "on" pushes one override cursor and each "off" pops one. The counter ignores extra
    // offs, so no more are popped than this class pushed.
    if (on) {
        ++m_nWaitCursors;
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (m_nWaitCursors > 0) {
        --m_nWaitCursors;
        QApplication::restoreOverrideCursor();
    }
}

bool CUiServices::ConfirmMoveToTrash(const QString& path)
{
    QString text = FormatMessageText(LoadString(ids::IDS_CONFIRM_TRASH), QDir::toNativeSeparators(path));
    // When the formatted text comes out empty, the question shows just the path.
    if (text.isEmpty())
        text = QDir::toNativeSeparators(path);
    return AskYesNo(text, kProductName);
}

void CUiServices::InstallStartupMessageBox(CGlimmerdriftApp& app)
{
    // The box is never owned by the main window, because it may come before any window exists.
    app.SetMessageBoxFunction([this](const QString& text, const QString& caption) {
        MessageBox(text, caption, Buttons::Ok, MessageIcon::Warning, false);
    });
}

void CUiServices::ResetTestSeams()
{
    // The wait-cursor count and the main window are kept as they are.
    m_boxAnswers.clear();
    m_fileAnswers.clear();
    m_shownBoxes.clear();
    m_saveRequests.clear();
    m_fnLaunch = nullptr;
    m_fnWait = nullptr;
}
