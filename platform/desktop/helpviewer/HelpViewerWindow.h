#pragma once
// The help window: contents, index and search tabs beside the page. Pages, pictures and style
// sheets are read from the help file, so links and pictures inside it work.

#include "ChmArchive.h"
#include "HelpSearch.h"

#include <QTextBrowser>
#include <QWidget>

#include <map>
#include <memory>

class QLineEdit;
class QListWidget;
class QTabWidget;
class QTreeWidget;

namespace gd::desktop::help {

// Shows pages of the help file; "chm:" addresses are read from it.
class HelpBrowser : public QTextBrowser {
public:
    explicit HelpBrowser(QWidget* parent)
        : QTextBrowser(parent)
    {
    }
    void SetArchive(const ChmArchive* archive) { m_archive = archive; }
    QVariant loadResource(int type, const QUrl& name) override;

private:
    const ChmArchive* m_archive = nullptr;
};

class HelpViewerWindow : public QWidget {
public:
    enum Tab { ContentsTab = 0, IndexTab = 1, SearchTab = 2 };

    HelpViewerWindow();
    ~HelpViewerWindow() override;

    // Switches to another help file; 0 or an errno-style number (the window keeps its old file).
    int OpenFile(const QString& path);

    void ShowTab(Tab tab);
    // A page inside the file ("index.html"), empty for the default page; false when missing.
    bool ShowPage(const QString& page);
    // The page of a context number (from the file's context.txt); false when unknown.
    bool ShowContext(std::uintptr_t context);
    void Search(const QString& query);

    static QUrl PageUrl(const QString& page);

private:
    void Fill();
    void FilterIndex(const QString& text);

    std::unique_ptr<ChmArchive> m_archive;
    HelpSearch m_search;
    QTabWidget* m_tabs = nullptr;
    QTreeWidget* m_contents = nullptr;
    QLineEdit* m_indexFilter = nullptr;
    QListWidget* m_index = nullptr;
    QLineEdit* m_query = nullptr;
    QListWidget* m_results = nullptr;
    HelpBrowser* m_browser = nullptr;
};

} // namespace gd::desktop::help
