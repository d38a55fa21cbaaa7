/*
 * Keeps one creator per page in a shared table; a page number outside the enum is ignored when
 * registering and gives null when creating.
 */
#include "mainwindow/PageRegistry.h"

#include <array>

namespace {
std::array<PageCreator, PAGE_KIND_COUNT> &Creators()
{
    // Built on first use, so registering works however early it happens.
    static std::array<PageCreator, PAGE_KIND_COUNT> creators;
    return creators;
}
} // namespace

void RegisterPage(MainPage page, PageCreator creator)
{
    if (page >= 0 && page < PAGE_KIND_COUNT)
        Creators()[page] = std::move(creator);
}

bool HasPage(MainPage page)
{
    return page >= 0 && page < PAGE_KIND_COUNT && bool(Creators()[page]);
}

QWidget *CreatePage(MainPage page, const PageContext &context)
{
    if (!HasPage(page))
        return nullptr;
    return Creators()[page](context);
}
