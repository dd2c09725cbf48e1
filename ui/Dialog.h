#pragma once
// A modal dialog built from a template of the language library. The object outlives its
// window: every DoModal creates the window from the template, runs OnInitDialog and the modal
// loop, and destroys the window again, so a dialog object can be run many times and its
// window exists only while it runs. While it exists the window has a handle that other
// threads may post messages to (WindowMessages.h); messages for a window that is gone are lost.

#include "ResourceWidgets.h"
#include "WindowMessages.h"

#include <QDialog>
#include <QPointer>
#include <QString>

#include <atomic>
#include <cstdint>
#include <optional>

class QEvent;
class CDialogWindow;

class CDialog {
public:
    explicit CDialog(std::uint32_t nIDTemplate, QWidget* pParentWnd = nullptr);
    virtual ~CDialog();
    CDialog(const CDialog&) = delete;
    CDialog& operator=(const CDialog&) = delete;

    // Runs the dialog; returns the end code (1 OK, 2 Cancel, or what EndDialog was given),
    // -1 when the template cannot be loaded or the dialog is running already.
    virtual int DoModal();
    // Ends the modal run with `nResult`.
    void EndDialog(int nResult);

    // The window while it exists, else null. User-interface thread only.
    QDialog* GetWindow() const;
    // The window's handle while it exists, else 0. Any thread.
    gd::desktop::WindowHandle GetSafeHwnd() const { return m_hWnd.load(); }
    std::uint32_t GetTemplateId() const { return m_nIDTemplate; }

protected:
    // Builds the window's title, layout and controls into `pWnd`; false when that fails. The
    // default builds the dialog template; the property sheet adds its pages' windows.
    virtual bool BuildWindow(QDialog* pWnd);
    // Called once the window and its controls exist, before it is shown.
    virtual bool OnInitDialog() { return true; }
    // The OK button or Enter on a default button.
    virtual void OnOK();
    // The Cancel button, Escape or the close box.
    virtual void OnCancel();
    // A message posted to the window's handle.
    virtual void OnPostedMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
    // Any other event of the window, before the window's own handling; true consumes it.
    virtual bool OnWindowEvent(QEvent* event);

    QWidget* GetDlgItem(std::uint32_t nID) const;
    template <typename T> T* GetDlgItem(std::uint32_t nID) const { return FindControl<T>(GetWindow(), nID); }
    // Text of a label, button or edit control; nothing happens when the control is missing.
    void SetDlgItemText(std::uint32_t nID, const QString& text);
    void SetWindowText(const QString& text);

private:
    friend class CDialogWindow;
    bool CreateDialogWindow();
    void DestroyDialogWindow();

    const std::uint32_t m_nIDTemplate;
    QPointer<QWidget> m_pParentWnd;
    QPointer<CDialogWindow> m_pWnd;
    std::optional<gd::desktop::MessageTarget> m_target;
    std::atomic<gd::desktop::WindowHandle> m_hWnd { 0 };
    bool m_bEnded = false; // EndDialog came before the modal loop started
    int m_nEndCode = 0;
};
