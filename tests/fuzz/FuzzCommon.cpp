// Start-up shared by the fuzz targets: seed writing and scratch files.
#include "FuzzTarget.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

std::string g_scratch;

void RemoveScratch()
{
    if (g_scratch.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(g_scratch, ignored); // does not follow symbolic links
}

} // namespace

std::string FuzzSourceDir()
{
    const char *env = std::getenv("CORVANE_SOURCE_DIR");
    return env && *env ? env : CORVANE_FUZZ_SOURCE_DIR;
}

std::string FuzzReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const std::string &FuzzScratchDir()
{
    if (g_scratch.empty()) {
        // In memory where the system offers it: the store's savers sync every file and folder
        // they write, which on a disk costs more than the parsing under test.
        const char *tmp = std::getenv("TMPDIR");
        std::string base = tmp && *tmp ? tmp : "/tmp";
        std::error_code ec;
        if (!(tmp && *tmp) && std::filesystem::is_directory("/dev/shm", ec) &&
            ::access("/dev/shm", W_OK) == 0)
            base = "/dev/shm";
        std::string pattern = base + "/corvane-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            std::perror("fuzz: mkdtemp");
            std::abort();
        }
        g_scratch = pattern;
        std::atexit(RemoveScratch);
    }
    return g_scratch;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (const char *dir = std::getenv("CORVANE_FUZZ_WRITE_SEEDS")) {
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        const std::vector<std::string> seeds = FuzzSeeds();
        for (size_t i = 0; i < seeds.size(); ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/seed-%03zu", i);
            std::ofstream out(dir + std::string(name), std::ios::binary | std::ios::trunc);
            out.write(seeds[i].data(), static_cast<std::streamsize>(seeds[i].size()));
            if (!out) {
                std::fprintf(stderr, "fuzz: cannot write %s%s\n", dir, name);
                std::exit(1);
            }
        }
        std::printf("fuzz: %zu seeds written to %s\n", seeds.size(), dir);
        std::fflush(stdout);
        std::_Exit(0);
    }
    FuzzSetUp();
    return 0;
}
