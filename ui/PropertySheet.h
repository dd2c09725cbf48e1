#pragma once
// A modal property sheet: the frame template 192 (the tabs, OK and Cancel) with a caption from
// the string table and one tab per page (PropertyPage.h). There is no Apply button: the pages
// store their values only when the sheet ends with OK, in the order they were added; Cancel,
// Escape and the close box store nothing. Like every CDialog the window exists only while
// DoModal runs; the pages' windows are made with it, and a page whose template is missing
// keeps the sheet from running (DoModal gives -1).

#include "Dialog.h"

#include <cstdint>
#include <vector>

class CPropertyPage;
class QTabWidget;

class CPropertySheet : public CDialog {
public:
    explicit CPropertySheet(std::uint32_t nIDCaption, QWidget* pParentWnd = nullptr);

    // Adds a page the caller keeps alive as long as the sheet; only before DoModal.
    void AddPage(CPropertyPage* pPage);
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    CPropertyPage* GetPage(int nPage) const;
    // The page shown while the sheet runs; -1 when it does not run.
    int GetActiveIndex() const;
    bool SetActivePage(int nPage);

protected:
    bool BuildWindow(QDialog* pWnd) override;
    // The caption, then every page's own initialisation; the tabs then show the pages' titles.
    bool OnInitDialog() override;
    // Every page takes its controls' values and stores them; then the sheet ends with OK.
    void OnOK() override;

private:
    QTabWidget* GetTabControl() const;

    const std::uint32_t m_nIDCaption;
    std::vector<CPropertyPage*> m_pages;
};
