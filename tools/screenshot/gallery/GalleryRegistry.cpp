/*
 * Keeps one list of pages for the whole process; Pages sorts a copy by name, so the order in which
 * the source files register their pages does not matter.
 */
#include "GalleryRegistry.h"

#include <algorithm>

namespace {
// Function-local: filled by static registrations before main runs.
QList<GalleryPage> &AllPages()
{
    static QList<GalleryPage> pages;
    return pages;
}
} // namespace

void GalleryRegistry::Add(const QString &name, GalleryPageFn run)
{
    AllPages().append(GalleryPage{name, std::move(run)});
}

QList<GalleryPage> GalleryRegistry::Pages()
{
    QList<GalleryPage> pages = AllPages();
    std::sort(pages.begin(), pages.end(),
              [](const GalleryPage &a, const GalleryPage &b) { return a.name < b.name; });
    return pages;
}
