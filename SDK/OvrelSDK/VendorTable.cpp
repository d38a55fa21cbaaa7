#include "VendorTable.h"

#include <atomic>
#include <dlfcn.h>
#include <mutex>
#include <string>

namespace {

KESTRIN_ORDINAL_TABLE g_loaded = {};
std::atomic<const KESTRIN_ORDINAL_TABLE *> g_active{&g_loaded};
std::once_flag g_loadOnce;
bool g_loadedOk = false;
// The module's call beside its ordinals; null without one.
std::atomic<void (*)(bool)> g_cancelLogins{nullptr};

// The folder of the library (or program) that holds this code.
std::string OwnFolder()
{
    Dl_info info{};
    if (!::dladdr(reinterpret_cast<void *>(&OwnFolder), &info) || !info.dli_fname)
        return std::string();
    std::string path = info.dli_fname;
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

void Load()
{
    // Usually already loaded as a dependency of the adapter; otherwise take the copy beside it.
    void *h = ::dlopen("libkestrin.so", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (!h)
        h = ::dlopen((OwnFolder() + "libkestrin.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h)
        h = ::dlopen("libkestrin.so", RTLD_NOW | RTLD_LOCAL);
    if (!h)
        return;
#define OVREL_FILL_SLOT(ord, name)                                                                 \
    g_loaded.slot[ord] = reinterpret_cast<void (*)(void)>(::dlsym(h, #name));
    KESTRIN_ORDINAL_LIST(OVREL_FILL_SLOT)
#undef OVREL_FILL_SLOT
    g_cancelLogins = reinterpret_cast<void (*)(bool)>(::dlsym(h, "Kestrin_CancelLogins"));
    g_loadedOk = true; // the handle stays open for the life of the process
}

} // namespace

bool LoadVendorTable()
{
    std::call_once(g_loadOnce, Load);
    return g_loadedOk;
}

const KESTRIN_ORDINAL_TABLE &VendorSlots()
{
    if (g_active.load() == &g_loaded)
        LoadVendorTable();
    return *g_active.load();
}

void OvrelSetVendorTable(const KESTRIN_ORDINAL_TABLE *table)
{
    g_active = table ? table : &g_loaded;
}

void VendorCancelLogins(bool cancel)
{
    LoadVendorTable();
    if (auto f = g_cancelLogins.load())
        f(cancel);
}
