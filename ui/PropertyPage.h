#pragma once
// One page of a property sheet (PropertySheet.h), built from a dialog template of the language
// library. The page object outlives its window: the sheet creates the window each time it runs
// and the window goes with the sheet's. Between the sheet's start and its end the values live
// in the page's members and controls; DoDataExchange moves them one way or the other.
//
// Help: F1 on a control, or a click on it in the question-mark mode the sheet's help button
// starts, reaches OnHelpInfo with that control. Every control of the page carries the help
// context 0x80000000 + 0x10000 × template id + control id.

#include "ResourceWidgets.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>

// A help request for one control of a page.
struct HelpInfo {
    std::uint32_t nCtrlId = 0;
    std::uint32_t nContextId = 0;
    QWidget* pControl = nullptr;
};

class CPropertyPage {
public:
    explicit CPropertyPage(std::uint32_t nIDTemplate);
    virtual ~CPropertyPage();
    CPropertyPage(const CPropertyPage&) = delete;
    CPropertyPage& operator=(const CPropertyPage&) = delete;

    std::uint32_t GetTemplateId() const { return m_nIDTemplate; }
    // The help context a control of this page carries.
    std::uint32_t HelpContextId(std::uint32_t nCtrlId) const;

    // Builds the page's window from its template as a child of `pParent` (the sheet's page
    // area); false when the library lacks the template. The window is the parent's to destroy.
    bool Create(QWidget* pParent);
    // The window while it exists, else null.
    QWidget* GetWindow() const { return m_pWnd.data(); }
    // The page's title (its tab), from the template until the page sets its own.
    QString GetTitle() const;

    // Called by the sheet once every page's window exists, before the sheet is shown.
    virtual bool OnInitDialog() { return true; }
    // The sheet ended with OK; the members hold the controls' values. Stores them.
    virtual void OnOK() { }
    // A help request for one of the page's controls; it counts as handled in every case.
    virtual void OnHelpInfo(const HelpInfo& info) { (void)info; }

    // Controls from members (false) or members from controls (true).
    void UpdateData(bool bSaveAndValidate) { DoDataExchange(bSaveAndValidate); }

protected:
    virtual void DoDataExchange(bool bSaveAndValidate) { (void)bSaveAndValidate; }

    template <typename T = QWidget> T* GetDlgItem(std::uint32_t nID) const { return FindControl<T>(GetWindow(), nID); }
    void SetWindowText(const QString& text);

private:
    void WatchHelpRequests();

    const std::uint32_t m_nIDTemplate;
    QPointer<QWidget> m_pWnd;
};
