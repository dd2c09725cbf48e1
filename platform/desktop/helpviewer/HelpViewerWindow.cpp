/*
 * Builds the help window and its browser. HelpBrowser serves every "chm:" address (pages,
 * pictures, style sheets) straight from the open archive, and the three tabs are filled from the
 * archive's contents and index sitemaps. OpenFile opens a new archive beside the old one and swaps
 * it in only on success, then hands it to the browser and refills the tabs through Fill. Each list
 * item keeps its page under kPageRole, and clicking or activating it leads to ShowPage. ShowPage
 * checks that the page can be read before making it the browser's source.
 */
#include "HelpViewerWindow.h"

#include "Sitemap.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace gd::desktop::help {

namespace {

// Item data role under which contents, index and search result items keep their page path; the
// click and activation handlers read it back from the same role.
constexpr int kPageRole = Qt::UserRole;

// Reduces a sitemap or URL path to the archive's entry name: drops any "#fragment" and ensures a
// leading slash, so "help/a.htm#top" becomes "/help/a.htm".
QString PagePath(const QString& local)
{
    QString page = local;
    if (const auto hash = page.indexOf('#'); hash >= 0)
        page.truncate(hash);
    return page.startsWith('/') ? page : '/' + page;
}

// Builds the tree depth-first: a null parent puts the entry at the top level of tree, otherwise
// under parent, and each entry's children recurse under its new item. Headings store an empty
// page.
void AddContents(QTreeWidgetItem* parent, QTreeWidget* tree, const std::vector<SitemapEntry>& entries)
{
    for (const SitemapEntry& entry : entries) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
        item->setText(0, entry.name);
        item->setData(0, kPageRole, entry.local);
        AddContents(item, tree, entry.children);
    }
}

// Flattens the index into one list, naming each child after its ancestors: "Open" under "File"
// becomes "File, Open", and its child "Recent" becomes "File, Open, Recent".
void AddIndex(QListWidget* list, const std::vector<SitemapEntry>& entries, const QString& prefix = {})
{
    for (const SitemapEntry& entry : entries) {
        const QString name = prefix.isEmpty() ? entry.name : prefix + ", " + entry.name;
        auto* item = new QListWidgetItem(name, list);
        item->setData(kPageRole, entry.local);
        AddIndex(list, entry.children, name);
    }
}

} // namespace

QVariant HelpBrowser::loadResource(int type, const QUrl& name)
{
    // Pictures and style sheets are named relative to the page that shows them.
    const QUrl url = name.isRelative() ? source().resolved(name) : name;
    // Anything outside the help file, or any request made before an archive is set, goes to
    // QTextBrowser's own loading.
    if (url.scheme() != "chm" || !m_archive)
        return QTextBrowser::loadResource(type, name);
    const auto bytes = m_archive->Read(PagePath(url.path()));
    // A missing entry yields an empty QVariant, so nothing is shown for it.
    if (!bytes)
        return {};
    // Pages and style sheets are decoded as UTF-8 text; anything else, such as pictures, is
    // returned as raw bytes.
    if (type == QTextDocument::HtmlResource || type == QTextDocument::StyleSheetResource)
        return QString::fromUtf8(*bytes);
    return *bytes;
}

HelpViewerWindow::HelpViewerWindow()
    : m_archive(std::make_unique<ChmArchive>())
{
    setObjectName("helpViewer");
    resize(900, 640);

    m_tabs = new QTabWidget;
    m_contents = new QTreeWidget;
    m_contents->setObjectName("helpContents");
    m_contents->setHeaderHidden(true);
    m_tabs->addTab(m_contents, tr("&Contents"));

    auto* indexPage = new QWidget;
    auto* indexLayout = new QVBoxLayout(indexPage);
    m_indexFilter = new QLineEdit;
    m_indexFilter->setObjectName("helpIndexFilter");
    m_index = new QListWidget;
    m_index->setObjectName("helpIndex");
    indexLayout->addWidget(m_indexFilter);
    indexLayout->addWidget(m_index);
    m_tabs->addTab(indexPage, tr("&Index"));

    auto* searchPage = new QWidget;
    auto* searchLayout = new QVBoxLayout(searchPage);
    auto* queryRow = new QHBoxLayout;
    m_query = new QLineEdit;
    m_query->setObjectName("helpSearchQuery");
    auto* find = new QPushButton(tr("&Find"));
    queryRow->addWidget(m_query);
    queryRow->addWidget(find);
    m_results = new QListWidget;
    m_results->setObjectName("helpSearchResults");
    searchLayout->addLayout(queryRow);
    searchLayout->addWidget(m_results);
    m_tabs->addTab(searchPage, tr("&Search"));

    m_browser = new HelpBrowser(nullptr);
    m_browser->setObjectName("helpPage");
    m_browser->setOpenExternalLinks(true);

    auto* splitter = new QSplitter;
    splitter->addWidget(m_tabs);
    splitter->addWidget(m_browser);
    // Only the page side gets a stretch factor, so width gained on resizing goes to the page
    // rather than the tabs.
    splitter->setStretchFactor(1, 3);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);

    // Each list opens its item's page on a single click and on activation, so both mouse and
    // keyboard reach it.
    const auto open = [this](const QVariant& page) { ShowPage(page.toString()); };
    connect(m_contents, &QTreeWidget::itemActivated, this,
        [open](QTreeWidgetItem* item) { open(item->data(0, kPageRole)); });
    connect(
        m_contents, &QTreeWidget::itemClicked, this, [open](QTreeWidgetItem* item) { open(item->data(0, kPageRole)); });
    connect(m_index, &QListWidget::itemActivated, this, [open](QListWidgetItem* item) { open(item->data(kPageRole)); });
    connect(m_index, &QListWidget::itemClicked, this, [open](QListWidgetItem* item) { open(item->data(kPageRole)); });
    connect(
        m_results, &QListWidget::itemActivated, this, [open](QListWidgetItem* item) { open(item->data(kPageRole)); });
    connect(m_results, &QListWidget::itemClicked, this, [open](QListWidgetItem* item) { open(item->data(kPageRole)); });
    // The filter only moves the selection to the first match; no rows are hidden.
    connect(m_indexFilter, &QLineEdit::textChanged, this, [this](const QString& text) { FilterIndex(text); });
    connect(m_query, &QLineEdit::returnPressed, this, [this] { Search(m_query->text()); });
    connect(find, &QPushButton::clicked, this, [this] { Search(m_query->text()); });
}

HelpViewerWindow::~HelpViewerWindow() = default;

QUrl HelpViewerWindow::PageUrl(const QString& page)
{
    QUrl url;
    url.setScheme("chm");
    QString path = page;
    QString fragment;
    if (const auto hash = path.indexOf('#'); hash >= 0) {
        fragment = path.mid(hash + 1);
        path.truncate(hash);
    }
    url.setPath(path.startsWith('/') ? path : '/' + path);
    if (!fragment.isEmpty())
        url.setFragment(fragment);
    return url;
}

int HelpViewerWindow::OpenFile(const QString& path)
{
    // Asking again for the file already open keeps the current page and tabs untouched.
    if (m_archive->IsOpen() && m_archive->Path() == path)
        return 0;
    auto archive = std::make_unique<ChmArchive>();
    if (const int error = archive->Open(path); error != 0)
        return error;
    m_archive = std::move(archive);
    // The browser is pointed at the new archive and cleared, so no page of the old file stays
    // shown.
    m_browser->SetArchive(m_archive.get());
    m_browser->clear();
    Fill();
    return 0;
}

void HelpViewerWindow::Fill()
{
    // Falls back to the file's path when the file declares no title.
    setWindowTitle(m_archive->Title().isEmpty() ? m_archive->Path() : m_archive->Title());
    m_contents->clear();
    m_index->clear();
    m_results->clear();
    // A missing contents or index file leaves that tab empty rather than failing the open.
    if (const auto hhc = m_archive->Read(m_archive->ContentsFile()))
        AddContents(nullptr, m_contents, ParseSitemap(QString::fromUtf8(*hhc)));
    m_contents->expandAll();
    if (const auto hhk = m_archive->Read(m_archive->IndexFile()))
        AddIndex(m_index, ParseSitemap(QString::fromUtf8(*hhk)));
}

void HelpViewerWindow::ShowTab(Tab tab)
{
    // The Tab values are the positions in which the constructor added the tabs.
    m_tabs->setCurrentIndex(tab);
    // When no page has been shown yet, the file's default page is loaded.
    if (m_browser->source().isEmpty())
        ShowPage({});
}

bool HelpViewerWindow::ShowPage(const QString& page)
{
    const QString wanted = page.isEmpty() ? m_archive->DefaultPage() : page;
    // The page is read here only to prove it exists, so a bad link returns false and the current
    // page stays.
    if (wanted.isEmpty() || !m_archive->Read(PagePath(wanted)))
        return false;
    m_browser->setSource(PageUrl(wanted), QTextDocument::HtmlResource);
    return true;
}

bool HelpViewerWindow::ShowContext(std::uintptr_t context)
{
    const auto map = m_archive->Read("/context.txt");
    if (!map)
        return false;
    for (const QString& line : QString::fromUtf8(*map).split('\n')) {
        const QString entry = line.trimmed();
        if (entry.startsWith('#'))
            continue;
        const auto equals = entry.indexOf('=');
        bool ok = false;
        // Base 0 accepts decimal, "0x" hexadecimal or leading-zero octal: "0x10 = a.htm" matches
        // context 16. The first matching line decides, even if its page turns out to be missing.
        if (equals > 0 && entry.left(equals).trimmed().toULongLong(&ok, 0) == context && ok)
            return ShowPage(entry.mid(equals + 1).trimmed());
    }
    return false;
}

void HelpViewerWindow::Search(const QString& query)
{
    m_tabs->setCurrentIndex(SearchTab);
    // A query from outside is copied into the box so it matches the results; the box's textChanged
    // is not connected, so this triggers nothing.
    if (m_query->text() != query)
        m_query->setText(query);
    m_results->clear();
    for (const SearchHit& hit : m_search.Find(*m_archive, query)) {
        auto* item = new QListWidgetItem(hit.title, m_results);
        item->setData(kPageRole, hit.page);
    }
}

void HelpViewerWindow::FilterIndex(const QString& text)
{
    for (int row = 0; row < m_index->count(); ++row) {
        QListWidgetItem* item = m_index->item(row);
        // Case-insensitive prefix match; the first matching row becomes current and scrolls to the
        // top. An empty filter matches the first row.
        if (item->text().startsWith(text, Qt::CaseInsensitive)) {
            m_index->setCurrentItem(item);
            m_index->scrollToItem(item, QAbstractItemView::PositionAtTop);
            return;
        }
    }
}

} // namespace gd::desktop::help
