#include "store/StoreXmlIo.h"

#include <tinyxml.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace storexml {

int32_t ToInt32(const char *text)
{
    // As the C library reads an int: strtol's value (saturated at the limits of long), taken
    // modulo 2^32. An unsigned 32-bit number written in decimal therefore reads back intact.
    if (!text)
        return 0;
    const long value = std::strtol(text, nullptr, 10);
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long>(value)));
}

bool ReadInt(const TiXmlElement *element, const char *name, int32_t *value)
{
    const char *text = element ? element->Attribute(name) : nullptr;
    if (!text)
        return false;
    *value = ToInt32(text);
    return true;
}

bool ReadUInt(const TiXmlElement *element, const char *name, uint32_t *value)
{
    int32_t v = 0;
    if (!ReadInt(element, name, &v))
        return false;
    *value = static_cast<uint32_t>(v);
    return true;
}

void WriteInt(TiXmlElement *element, const char *name, int32_t value)
{
    element->SetAttribute(name, std::to_string(value).c_str());
}

void WriteUInt(TiXmlElement *element, const char *name, uint32_t value)
{
    element->SetAttribute(name, std::to_string(value).c_str());
}

void AddDeclaration(TiXmlDocument &doc)
{
    doc.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
}

bool LoadDocument(TiXmlDocument &doc, const char *path)
{
    if (!path)
        return false;
    // Only regular files: TinyXML takes the size of whatever fopen opens, and a folder's
    // "size" would make it try to allocate an absurd buffer.
    struct stat st;
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    return doc.LoadFile(path, TIXML_ENCODING_UTF8);
}

bool SaveDocument(const TiXmlDocument &doc, const char *path, bool ownerOnly)
{
    if (!path || !*path)
        return false;
    std::string target(path);
    std::string::size_type slash = target.rfind('/');
    std::string dir = (slash == std::string::npos) ? std::string(".") : target.substr(0, slash);
    std::string base = (slash == std::string::npos) ? target : target.substr(slash + 1);
    if (base.empty())
        return false;
    if (dir.empty())
        dir = "/";

    mode_t mode = 0644;
    struct stat st;
    if (::stat(path, &st) == 0 && S_ISREG(st.st_mode))
        mode = st.st_mode & 0777;
    if (ownerOnly)
        mode = 0600;

    std::string pattern = dir + "/." + base + ".XXXXXX";
    std::vector<char> tmp(pattern.begin(), pattern.end());
    tmp.push_back('\0');
    int fd = ::mkstemp(tmp.data());
    if (fd < 0)
        return false;
    bool ok = ::fchmod(fd, mode) == 0;
    FILE *f = ::fdopen(fd, "w");
    if (!f) {
        ::close(fd);
        ::unlink(tmp.data());
        return false;
    }
    ok = doc.SaveFile(f) && ok;
    // A write that failed part-way may leave nothing for fflush to report: the stream's error
    // flag is what tells.
    ok = (std::fflush(f) == 0) && !std::ferror(f) && ok;
    ok = (::fsync(::fileno(f)) == 0) && ok;
    ok = (std::fclose(f) == 0) && ok;
    if (ok)
        ok = ::rename(tmp.data(), path) == 0;
    if (!ok)
        ::unlink(tmp.data());
    return ok;
}

} // namespace storexml
