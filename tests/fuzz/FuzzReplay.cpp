// The driver of the fuzz targets when the compiler offers no libFuzzer (the test suite's build):
// every seed and every file of the folders named on the command line is run once, then mutations
// of them run until the time or run budget is spent. It takes the libFuzzer options it needs:
//   fuzz_X [-max_total_time=S] [-runs=N] [-seed=N] [folder or file]...
// A crash, a sanitizer report or a hang ends the process as under libFuzzer; the input that was
// running is saved first as "crash-input" in the current folder (or $CORVANE_FUZZ_ARTIFACTS).
#include "FuzzTarget.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Input = std::string;

// The input being run, for the crash handler (written before each run, read only there).
const char *volatile g_current = nullptr;
volatile size_t g_currentSize = 0;
char g_crashPath[4096] = "crash-input";

void SaveCurrent(int sig)
{
    const int fd = ::open(g_crashPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        size_t done = 0;
        while (g_current && done < g_currentSize) {
            const ssize_t n = ::write(fd, g_current + done, g_currentSize - done);
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        ::close(fd);
    }
    static const char kNote[] = "fuzz: the failing input is saved as crash-input\n";
    ssize_t ignored = ::write(2, kNote, sizeof kNote - 1);
    (void)ignored;
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void RunOne(const Input &input)
{
    // A buffer of exactly the input's size, so that a read past its end leaves the allocation.
    std::vector<uint8_t> copy(input.begin(), input.end());
    uint8_t *data = copy.empty() ? nullptr : copy.data();
    g_current = input.data();
    g_currentSize = input.size();
    LLVMFuzzerTestOneInput(data, copy.size());
}

class Mutator
{
public:
    explicit Mutator(uint32_t seed) : m_rnd(seed) {}

    size_t Below(size_t n)
    {
        return n ? std::uniform_int_distribution<size_t>(0, n - 1)(m_rnd) : 0;
    }

    Input Mutate(const std::vector<Input> &corpus)
    {
        Input b = corpus[Below(corpus.size())];
        for (size_t steps = 1 + Below(5); steps > 0; --steps) {
            switch (Below(8)) {
            case 0: // bits flipped
                if (!b.empty())
                    b[Below(b.size())] ^= static_cast<char>(1u << Below(8));
                break;
            case 1: // a random byte
                if (!b.empty())
                    b[Below(b.size())] = static_cast<char>(m_rnd());
                break;
            case 2: { // a boundary value: a length, a count, a time
                static const uint32_t kValues[] = {
                    0,          1,           0x7F,        0x80,        0xFF, 0x100, 0xFFFF,
                    0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu, 0xFFFFFFFEu, 1400, 4096};
                if (b.size() >= 4) {
                    const uint32_t v = kValues[Below(sizeof kValues / sizeof kValues[0])];
                    const size_t at = Below(b.size() - 3);
                    for (size_t i = 0; i < (Below(2) ? 4u : 2u); ++i)
                        b[at + i] = static_cast<char>(v >> (8 * i));
                }
                break;
            }
            case 3: // cut
                b.resize(Below(b.size() + 1));
                break;
            case 4: { // a piece removed
                if (!b.empty()) {
                    const size_t at = Below(b.size());
                    b.erase(at, 1 + Below(std::min<size_t>(b.size() - at, 32)));
                }
                break;
            }
            case 5: { // a piece of another input inserted
                const Input &o = corpus[Below(corpus.size())];
                const size_t from = Below(o.size() + 1);
                b.insert(Below(b.size() + 1), o.substr(from, Below(64)));
                break;
            }
            case 6: { // a special character: NUL, blank, line end, quote, angle, high bit
                static const char kSpecial[] = {0,   ' ', '\n', '"',    '<',    '>',
                                                '=', '[', '&',  '\x80', '\xC3', '\xFF'};
                if (!b.empty())
                    b[Below(b.size())] = kSpecial[Below(sizeof kSpecial)];
                break;
            }
            default: // a piece repeated
                if (!b.empty() && b.size() < 65536) {
                    const size_t at = Below(b.size());
                    const Input piece = b.substr(at, 1 + Below(16));
                    for (size_t k = Below(8) + 1; k > 0; --k)
                        b.insert(at, piece);
                }
                break;
            }
        }
        return b;
    }

private:
    std::mt19937 m_rnd;
};

void AddPath(const std::string &path, std::vector<Input> *corpus)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        std::vector<std::string> files;
        for (const auto &e : fs::directory_iterator(path, ec))
            if (e.is_regular_file())
                files.push_back(e.path().string());
        std::sort(files.begin(), files.end());
        for (const std::string &f : files)
            corpus->push_back(FuzzReadFile(f));
    } else if (fs::is_regular_file(path, ec)) {
        corpus->push_back(FuzzReadFile(path));
    }
}

} // namespace

int main(int argc, char **argv)
{
    double seconds = 10;
    long long runs = -1;
    uint32_t seed = 20261213;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("-max_total_time=", 0) == 0)
            seconds = std::atof(a.c_str() + 16);
        else if (a.rfind("-runs=", 0) == 0)
            runs = std::atoll(a.c_str() + 6);
        else if (a.rfind("-seed=", 0) == 0)
            seed = static_cast<uint32_t>(std::strtoul(a.c_str() + 6, nullptr, 10));
        else if (a.rfind("-", 0) == 0)
            std::fprintf(stderr, "fuzz: option %s ignored by the replay driver\n", a.c_str());
        else
            paths.push_back(a);
    }
    if (const char *dir = std::getenv("CORVANE_FUZZ_ARTIFACTS"))
        std::snprintf(g_crashPath, sizeof g_crashPath, "%s/crash-input", dir);
    LLVMFuzzerInitialize(&argc, &argv);
    for (int sig : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL})
        std::signal(sig, SaveCurrent);

    std::vector<Input> corpus = FuzzSeeds();
    const size_t seedCount = corpus.size();
    for (const std::string &p : paths)
        AddPath(p, &corpus);
    if (corpus.empty())
        corpus.emplace_back();
    const auto start = std::chrono::steady_clock::now();
    long long done = 0;
    for (const Input &in : corpus) {
        RunOne(in);
        ++done;
    }
    std::printf("fuzz: %zu seeds and %zu corpus files replayed\n", seedCount,
                corpus.size() - seedCount);
    Mutator m(seed);
    const auto until = start + std::chrono::duration<double>(seconds);
    while ((runs < 0 || done < runs) && std::chrono::steady_clock::now() < until) {
        RunOne(m.Mutate(corpus));
        ++done;
    }
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("fuzz: Done %lld runs in %.1f s (seed %u)\n", done, elapsed, seed);
    return 0;
}
