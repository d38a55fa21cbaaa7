// The INI reader over any file: the title file and the language file come from the program's
// folder and may be edited or damaged by hand. Any bytes (any encoding marks, line ends, NULs,
// brackets and equal signs) must load, and a looked-up value never holds the "=" that ends it.
#include "FuzzCheck.h"
#include "FuzzTarget.h"

#include "app/IniReader.h"

#include <QString>

#include <fstream>

namespace {

std::string g_path;

} // namespace

void FuzzSetUp()
{
    g_path = FuzzScratchDir() + "/input.ini";
}

std::vector<std::string> FuzzSeeds()
{
    static const char kUtf8Marked[] = "\xef\xbb\xbf[A]\nk=v\n";
    static const char kUtf16Marked[] = "\xff\xfe[\0A\0]\0\n\0k\0=\0v\0\n\0";
    const std::string root = FuzzSourceDir() + "/runtime";
    std::vector<std::string> seeds = {
        FuzzReadFile(root + "/Language/English.ini"),
        FuzzReadFile(root + "/User/Config.ini"),
        "key=before\n[Section]\nName=value=dropped\n[Sec]tion]\r\nx=\xef\xbb\xbf\n",
        std::string(kUtf8Marked, sizeof kUtf8Marked - 1),
        std::string(kUtf16Marked, sizeof kUtf16Marked - 1),
    };
    // The language file is long: a piece of it is a better start than the whole for mutations.
    if (seeds[0].size() > 4096)
        seeds.push_back(seeds[0].substr(0, 4096));
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    {
        std::ofstream out(g_path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    }
    CIniReader reader(QString::fromStdString(g_path));
    // The key of the first key line, looked up as the reader documents it.
    const std::string text(reinterpret_cast<const char *>(data), size);
    const size_t eq = text.find('=');
    if (eq != std::string::npos) {
        const size_t lineStart =
            text.find_last_of('\n', eq) == std::string::npos ? 0 : text.find_last_of('\n', eq) + 1;
        const QString key =
            QString::fromUtf8(text.data() + lineStart, static_cast<int>(eq - lineStart));
        FUZZ_CHECK(!reader.Value(key).contains(QLatin1Char('=')));
        FUZZ_CHECK(!reader.Value(QLatin1Char('/') + key).contains(QLatin1Char('=')));
    }
    FUZZ_CHECK(!reader.Value(QStringLiteral("Language/Name")).contains(QLatin1Char('=')));
    return 0;
}
