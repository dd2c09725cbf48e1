/*
 * Runs a tabbed sheet of pages on the CDialog frame. Pages are gathered before the window exists,
 * and BuildWindow makes each page's window a tab of the frame's tab control. OnInitDialog lets
 * each page initialise, and OnOK pulls every page's control values into its members before the
 * page stores them. All steps walk the same page list in AddPage order.
 */
#include "PropertySheet.h"

#include "PropertyPage.h"
#include "StringTable.h"
#include "UIResourceIds.h"

#include <QDialog>
#include <QTabWidget>

CPropertySheet::CPropertySheet(std::uint32_t nIDCaption, QWidget* pParentWnd)
    : CDialog(ids::IDD_PROPSHEET, pParentWnd)
    , m_nIDCaption(nIDCaption)
{
}

void CPropertySheet::AddPage(CPropertyPage* pPage)
{
    // Once the window exists the tabs are already built, so a later page is dropped without
    // notice.
    if (pPage && !GetWindow())
        m_pages.push_back(pPage);
}

CPropertyPage* CPropertySheet::GetPage(int nPage) const
{
    return nPage >= 0 && nPage < GetPageCount() ? m_pages[static_cast<std::size_t>(nPage)] : nullptr;
}

QTabWidget* CPropertySheet::GetTabControl() const
{
    return GetDlgItem<QTabWidget>(ids::IDC_TAB_CONTROL);
}

int CPropertySheet::GetActiveIndex() const
{
    const QTabWidget* tabs = GetTabControl();
    return tabs ? tabs->currentIndex() : -1;
}

bool CPropertySheet::SetActivePage(int nPage)
{
    QTabWidget* tabs = GetTabControl();
    if (!tabs || nPage < 0 || nPage >= tabs->count())
        return false;
    tabs->setCurrentIndex(nPage);
    return true;
}

bool CPropertySheet::BuildWindow(QDialog* pWnd)
{
    if (!CDialog::BuildWindow(pWnd))
        return false;
    QTabWidget* tabs = FindControl<QTabWidget>(pWnd, ids::IDC_TAB_CONTROL);
    if (!tabs)
        return false;
    for (CPropertyPage* page : m_pages) {
        // The first page whose template cannot be loaded makes the whole build fail.
        if (!page->Create(tabs))
            return false;
        tabs->addTab(page->GetWindow(), page->GetTitle());
    }
    return true;
}

bool CPropertySheet::OnInitDialog()
{
    SetWindowText(LoadString(m_nIDCaption));
    QTabWidget* tabs = GetTabControl();
    for (int i = 0; i < GetPageCount(); ++i) {
        m_pages[static_cast<std::size_t>(i)]->OnInitDialog();
        // Titles are read again because a page's OnInitDialog may have set its own with
        // SetWindowText.
        tabs->setTabText(i, m_pages[static_cast<std::size_t>(i)]->GetTitle());
    }
    return true;
}

void CPropertySheet::OnOK()
{
    for (CPropertyPage* page : m_pages) {
        page->UpdateData(true);
        page->OnOK();
    }
    CDialog::OnOK();
}
