/*
 * Builds a full-text index of an archive's HTML pages, holding each page's path, title and
 * lowercased plain text, and answers queries against it. Find reindexes when the archive path
 * differs from the one indexed, or when the index is empty. A page is a hit only if it contains
 * every query word. Its score is the total count of those words, and hits are sorted by score from
 * highest to lowest.
 */
#include "HelpSearch.h"

#include "ChmArchive.h"

#include <QRegularExpression>
#include <QTextDocumentFragment>

#include <algorithm>

namespace gd::desktop::help {

QString PageTitle(const QString& html)
{
    static const QRegularExpression title(R"(<title[^>]*>(.*?)</title>)",
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const auto match = title.match(html);
    // The first title element is matched non-greedily, and its markup and entities are turned into
    // plain text. A page without one gives an empty string.
    return match.hasMatch() ? QTextDocumentFragment::fromHtml(match.captured(1)).toPlainText().trimmed() : QString();
}

void HelpSearch::Index(const ChmArchive& archive)
{
    m_pages.clear();
    m_indexedPath = archive.Path();
    for (const QString& file : archive.Files()) {
        if (!file.endsWith(".htm", Qt::CaseInsensitive) && !file.endsWith(".html", Qt::CaseInsensitive))
            continue;
        const auto data = archive.Read(file);
        if (!data)
            continue;
        const QString html = QString::fromUtf8(*data);
        QString title = PageTitle(html);
        if (title.isEmpty())
            title = file.mid(1);
        m_pages.push_back({ file, title, QTextDocumentFragment::fromHtml(html).toPlainText().toLower() });
    }
}

std::vector<SearchHit> HelpSearch::Find(const ChmArchive& archive, const QString& query)
{
    if (m_indexedPath != archive.Path() || m_pages.empty())
        Index(archive);
    // Words are counted as substrings of the lowercased text, so "help" also counts inside
    // "helpful".
    const QStringList words = query.toLower().split(QRegularExpression(R"(\s+)"), Qt::SkipEmptyParts);
    std::vector<SearchHit> hits;
    if (words.isEmpty())
        return hits;
    for (const Page& page : m_pages) {
        int total = 0;
        bool all = true;
        for (const QString& word : words) {
            const auto count = static_cast<int>(page.text.count(word));
            if (count == 0) {
                all = false;
                break;
            }
            total += count;
        }
        if (all)
            hits.push_back({ page.path, page.title, total });
    }
    // Pages with 3 "open" and 2 "file" score 5 for "open file". The stable sort keeps pages with
    // equal scores in index order.
    std::stable_sort(hits.begin(), hits.end(), [](const SearchHit& a, const SearchHit& b) { return a.hits > b.hits; });
    return hits;
}

} // namespace gd::desktop::help
