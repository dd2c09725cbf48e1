#pragma once
// The contents (.hhc) and index (.hhk) files: HTML lists of <OBJECT type="text/sitemap">
// entries with "Name" and "Local" parameters, nested by <UL>.

#include <QString>

#include <vector>

namespace gd::desktop::help {

struct SitemapEntry {
    QString name;
    QString local; // page inside the help file; empty for a heading
    std::vector<SitemapEntry> children;
};

std::vector<SitemapEntry> ParseSitemap(const QString& html);

} // namespace gd::desktop::help
