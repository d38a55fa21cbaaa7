/*
 * Keeps one table entry per BusinessModule value with the item creator, page creator and linker
 * that other folders register. The lookups index the same static table, so registration has to
 * come before the business page asks; a missing entry gives null or no call, not an error.
 */
#include "mainwindow/BusinessModules.h"

#include <array>

namespace {
struct ModuleCreators
{
    BusinessWidgetCreator item;
    BusinessWidgetCreator page;
    BusinessModuleLinker linker;
};

std::array<ModuleCreators, BUS_MODULE_COUNT> &Modules()
{
    static std::array<ModuleCreators, BUS_MODULE_COUNT> modules;
    return modules;
}

bool Valid(BusinessModule module)
{
    return module >= 0 && module < BUS_MODULE_COUNT;
}
} // namespace

void RegisterBusinessModule(BusinessModule module, BusinessWidgetCreator itemCreator,
                            BusinessWidgetCreator pageCreator, BusinessModuleLinker linker)
{
    // Registering a module again replaces all three functions, so leaving out the linker the
    // second time drops the first one.
    if (Valid(module))
        Modules()[module] = {std::move(itemCreator), std::move(pageCreator), std::move(linker)};
}

void LinkBusinessModule(BusinessModule module, QWidget *item, QWidget *page, CBusinessLinks *links)
{
    if (Valid(module) && Modules()[module].linker)
        Modules()[module].linker(item, page, links);
}

bool HasBusinessModule(BusinessModule module)
{
    // The page creator alone decides: a module with an empty item creator still counts, and
    // CreateBusinessItem returns null for it.
    return Valid(module) && bool(Modules()[module].page);
}

QWidget *CreateBusinessItem(BusinessModule module, QWidget *businessPage,
                            const PageContext &context)
{
    if (!Valid(module) || !Modules()[module].item)
        return nullptr;
    return Modules()[module].item(businessPage, context);
}

QWidget *CreateBusinessPage(BusinessModule module, QWidget *businessPage,
                            const PageContext &context)
{
    if (!HasBusinessModule(module))
        return nullptr;
    return Modules()[module].page(businessPage, context);
}
