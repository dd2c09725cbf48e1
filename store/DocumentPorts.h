#pragma once
// What the capture document needs from the rest of the program, as small interfaces: the
// GUI implements them over its widgets, tests fake them. The document holds plain pointers
// and works (doing less) while any of them is missing.

#include "DeleteQuestion.h"

#include <QString>
#include <QStringList>

class CScreenCapture;

// The thumbnail list: the index space in which captures are selected. Whenever an item of
// the list becomes selected (by the user, by Rebuild or by SelectIndex) and the document is
// not in live mode, the list calls the document's SelectItem with that position.
class IThumbnailList {
public:
    virtual ~IThumbnailList() = default;
    // Rebuilds the list from the document's captures, newest file first
    // (CScreenCapture::CompareByTime), selects GetCurrentIndex and returns the picture count.
    virtual int Rebuild() = 0;
    // Selects the position and scrolls it fully into view.
    virtual void SelectIndex(int index) = 0;
    // Removes the selection mark of the item at the document's GetCurrentIndex.
    virtual void DeselectCurrent() = 0;
    // The capture at a position; null when the list is empty or the position does not exist.
    virtual CScreenCapture* GetItemCapture(int index) const = 0;
    // The first position holding the capture; 0 when none does.
    virtual int IndexOfCapture(const CScreenCapture* capture) const = 0;
};

// The document's views as a whole.
class IDocumentViews {
public:
    virtual ~IDocumentViews() = default;
    // Every view repaints from the document (no hint).
    virtual void UpdateAllViews() = 0;
    // Every screenshot view sets its scroll sizes to nothing.
    virtual void ResetScrollSizes() = 0;
    // The first screenshot view invalidates, erases and repaints at once.
    virtual void RedrawScreenshotView() = 0;
    // The first thumbnail view, or null.
    virtual IThumbnailList* GetThumbnailView() = 0;
};

// Window timers of the main frame, by numeric id.
class IFrameTimers {
public:
    virtual ~IFrameTimers() = default;
    virtual void SetTimer(int id, int periodMs) = 0;
    virtual void KillTimer(int id) = 0;
};

// How the file save dialog is to be set up.
struct SaveDialogRequest {
    QString title; // window title (text 171)
    QString defaultExtension; // the suggested name's extension, dot included; may be empty
    QString filter; // CScreenCapture::BuildFileFilter(): filters joined by ";;"
    int filterIndex = 1; // the filter to start on, counted from 1
    QString folder; // the folder to start in; empty: the dialog's own choice
    QString fileName; // the suggested name
    bool hideReadOnly = true;
    bool overwritePrompt = true; // ask before replacing an existing file
    bool pathMustExist = true;
};

struct SaveDialogAnswer {
    QString path; // full path of the name as typed: the dialog adds no extension itself
    int filterIndex = 1; // the chosen filter, counted from 1
};

// The user: questions, message boxes, the save dialog and the wait cursor.
class IDocumentUser : public IDeleteQuestion {
public:
    enum class Icon { Error, Question, Information };
    // A message box with an OK button and no owner window.
    virtual void ShowMessage(const QString& text, const QString& caption, Icon icon) = 0;
    // A yes/no question with the question icon, owned by the main window; true for yes.
    virtual bool AskYesNo(const QString& text, const QString& caption) = 0;
    // The save dialog; false when the user cancelled.
    virtual bool PromptSaveFile(const SaveDialogRequest& request, SaveDialogAnswer& answer) = 0;
    virtual void SetWaitCursor(bool on) = 0;
};
