#pragma once
// Full-text search over the pages of a help file: every word of the query must occur in a
// page; pages with more hits come first.

#include <QString>
#include <QStringList>

#include <vector>

namespace gd::desktop::help {

class ChmArchive;

struct SearchHit {
    QString page;
    QString title;
    int hits = 0;
};

class HelpSearch {
public:
    // Reads the pages on first use, not before: opening help stays quick.
    std::vector<SearchHit> Find(const ChmArchive& archive, const QString& query);

private:
    struct Page {
        QString path;
        QString title;
        QString text; // lower case
    };
    void Index(const ChmArchive& archive);

    QString m_indexedPath;
    std::vector<Page> m_pages;
};

// The <title> of an HTML page, or empty.
QString PageTitle(const QString& html);

} // namespace gd::desktop::help
