// SDKInfo.xml, the list of device and play libraries in the program's SDK folder: any file there
// must be read without a fault, and every entry taken keeps its texts terminated inside their
// fields.
#include "FuzzCheck.h"
#include "FuzzTarget.h"

#include "device/SdkManager.h"

#include <QString>

#include <cstring>
#include <fstream>

namespace {

// Set once in FuzzSetUp; each input then overwrites the same SDKInfo.xml inside it.
std::string g_folder;

// N is deduced from the array type, so the search stays inside the field even when no zero byte is
// there, where strlen would run on.
template <size_t N> bool Terminated(const char (&field)[N])
{
    return std::memchr(field, 0, N) != nullptr;
}

} // namespace

void FuzzSetUp()
{
    g_folder = FuzzScratchDir();
}

std::vector<std::string> FuzzSeeds()
{
    const std::string shipped = FuzzReadFile(FuzzSourceDir() + "/runtime/bin/SDK/SDKInfo.xml");
    std::string withFiles = shipped;
    // Must match the shipped file's text exactly: if find misses it, the second seed is just a
    // copy of the first. The replacement adds nested Filepath elements, a negative decode and a
    // fac with a sign and trailing letters.
    const std::string entry =
        "<NetSDKName path=\"libOvrelSDK.so\" fac=\"0\" Dirpath=\".\" Info=\"Ovrel\" decode=\"0\"/>";
    const size_t at = withFiles.find(entry);
    if (at != std::string::npos)
        withFiles.replace(
            at, entry.size(),
            "<NetSDKName path=\"libA.so\" fac=\"3\" Dirpath=\"sub\" Info=\"A\" decode=\"-2\">"
            "<Filepath path=\"SDKInfo.xml\"/><Filepath path=\"missing.bin\"/></NetSDKName>"
            "<NetSDKName path=\"libB.so\" fac=\"+12abc\" Dirpath=\".\" Info=\"B\" decode=\"1\"/>");
    return {shipped, withFiles};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    {
        // The inner scope closes the stream, so the bytes are flushed to disk before the reader
        // opens the file.
        std::ofstream out(g_folder + "/SDKInfo.xml", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    }
    CSdkInfoReader reader;
    const int result = reader.ReadSdkInfo(QString::fromStdString(g_folder));
    FUZZ_CHECK(result == 0 || result == -102 || result == -201);
    // Checked whatever the result was, so entries kept from a failed read must hold too.
    for (const auto &e : reader.GetNetSdkInfos()) {
        FUZZ_CHECK(e.first == e.second.fac);
        FUZZ_CHECK(Terminated(e.second.path) && Terminated(e.second.Dirpath) &&
                   Terminated(e.second.Info));
    }
    for (const auto &e : reader.GetPlaySdkInfos()) {
        FUZZ_CHECK(e.first == e.second.fac);
        FUZZ_CHECK(Terminated(e.second.path) && Terminated(e.second.Dirpath));
    }
    return 0;
}
