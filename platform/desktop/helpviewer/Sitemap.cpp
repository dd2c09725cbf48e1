/*
 * Turns the HTML lists of a contents or index file into a tree of SitemapEntry values in one scan
 * over the UL, OBJECT and PARAM tags, ignoring every other tag.
 */
#include "Sitemap.h"

#include <QRegularExpression>

namespace gd::desktop::help {

namespace {

QString Attribute(const QString& tag, const QString& name)
{
    // Matches name=value with the value double-quoted, single-quoted or bare up to whitespace or
    // '>'; exactly one of groups 2 to 4 takes part, and that one is returned.
    const QRegularExpression pattern(
        name + R"re(\s*=\s*("([^"]*)"|'([^']*)'|([^\s>]+)))re", QRegularExpression::CaseInsensitiveOption);
    const auto match = pattern.match(tag);
    if (!match.hasMatch())
        return {};
    for (int group = 2; group <= 4; ++group)
        if (match.capturedStart(group) >= 0)
            return match.captured(group);
    return {};
}

QString Unescaped(QString text)
{
    text.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"").replace("&#39;", "'");
    // "&amp;" is replaced last so an escaped entity stays literal: "&amp;lt;" becomes "&lt;", not
    // "<".
    return text.replace("&amp;", "&");
}

} // namespace

std::vector<SitemapEntry> ParseSitemap(const QString& html)
{
    std::vector<SitemapEntry> root;
    // The lists being filled, innermost last; a <UL> nests under the entry that precedes it.
    std::vector<std::vector<SitemapEntry>*> stack { &root };
    std::vector<SitemapEntry>* lastList = &root;
    bool inObject = false;
    SitemapEntry current;
    bool seenFirstList = false;

    static const QRegularExpression tags(
        R"(<\s*(/?)\s*(ul|object|param)\b[^>]*>)", QRegularExpression::CaseInsensitiveOption);
    for (auto it = tags.globalMatch(html); it.hasNext();) {
        const auto match = it.next();
        const bool closing = !match.captured(1).isEmpty();
        const QString tag = match.captured(2).toLower();
        if (tag == "ul") {
            if (closing) {
                // A closing tag never pops the root, so extra closing tags leave later entries at
                // the top level.
                if (stack.size() > 1)
                    stack.pop_back();
            } else if (!seenFirstList) {
                seenFirstList = true; // the outermost list is the root itself
            } else {
                // A nested list belongs to the last entry of the list it sits in, or extends that
                // same list when it has no entry yet: UL, A, UL, B, /UL, /UL gives A with child B.
                std::vector<SitemapEntry>* parentList = stack.back();
                stack.push_back(parentList->empty() ? parentList : &parentList->back().children);
            }
            lastList = stack.back();
        } else if (tag == "object") {
            // Only text/sitemap objects start an entry; other objects and their parameters are
            // ignored.
            if (!closing && Attribute(match.captured(0), "type").compare("text/sitemap", Qt::CaseInsensitive) == 0) {
                inObject = true;
                current = {};
            } else if (closing && inObject) {
                inObject = false;
                // An object with neither a name nor a page adds nothing.
                if (!current.name.isEmpty() || !current.local.isEmpty())
                    lastList->push_back(current);
            }
        } else if (tag == "param" && inObject) {
            const QString name = Attribute(match.captured(0), "name");
            const QString value = Unescaped(Attribute(match.captured(0), "value"));
            // The first Name and the first Local of an object win; later ones are ignored.
            if (name.compare("Name", Qt::CaseInsensitive) == 0 && current.name.isEmpty())
                current.name = value;
            else if (name.compare("Local", Qt::CaseInsensitive) == 0 && current.local.isEmpty())
                current.local = value;
        }
    }
    return root;
}

} // namespace gd::desktop::help
