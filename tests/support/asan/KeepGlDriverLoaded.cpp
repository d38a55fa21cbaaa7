// Linked into every test program of an address-sanitizer build only. The OpenGL driver Qt loads
// on an X server (Mesa's software rasteriser and its GLX front end) is unloaded again when the
// program ends, before the leak check runs. Blocks the driver keeps until then (its option
// strings, its shader compiler's caches) are reachable only from its own data, which is gone by
// then, so the check reports them as leaks with no module to name them by, and no suppression
// can tell them from ours. Keeping those modules loaded to the end lets the check see that they
// still hold those blocks; every other module is unloaded as usual and every leak of ours is
// still reported.
#include <dlfcn.h>
#include <link.h>

#include <cstring>

namespace {

bool IsGlDriver(const char *path)
{
    return path && (std::strstr(path, "/dri/") || std::strstr(path, "libGLX_mesa") ||
                    std::strstr(path, "libLLVM"));
}

} // namespace

extern "C" __attribute__((visibility("default"))) int dlclose(void *handle)
{
    using Close = int (*)(void *);
    static const Close real = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "dlclose"));
    link_map *map = nullptr;
    // The C library declares the handle never null, so the compiler would drop a plain check;
    // a caller passing null must still reach the real dlclose and get its error.
    void *volatile given = handle;
    if (given && dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && IsGlDriver(map->l_name))
        return 0;
    return real ? real(handle) : -1;
}
