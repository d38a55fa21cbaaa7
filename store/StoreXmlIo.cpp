#include "store/StoreXmlIo.h"

#include "app/LogCategories.h"
#include "app/SafeFile.h"

#include <QFile>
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

namespace {

// Deeper than any file of ours; the parser recurses once per level, so a hostile file nested
// far deeper would exhaust the stack.
constexpr int kMaxDepth = 256;

// Empty when `text` nests elements at most `maxDepth` deep. Counts start and end tags, stepping
// over comments, declarations, CDATA sections and quoted attribute values; a construct left open
// at the end is left to the parser to report.
bool TooDeep(const std::string &text, int maxDepth)
{
    int depth = 0;
    const std::size_t n = text.size();
    std::size_t i = 0;
    auto skipTo = [&](const char *end) {
        const std::size_t at = text.find(end, i);
        i = at == std::string::npos ? n : at + std::strlen(end);
    };
    while (i < n) {
        if (text[i] != '<') {
            ++i;
            continue;
        }
        if (text.compare(i, 4, "<!--") == 0) {
            i += 4;
            skipTo("-->");
        } else if (text.compare(i, 9, "<![CDATA[") == 0) {
            i += 9;
            skipTo("]]>");
        } else if (text.compare(i, 2, "<?") == 0) {
            i += 2;
            skipTo("?>");
        } else if (text.compare(i, 2, "<!") == 0) {
            i += 2;
            skipTo(">");
        } else if (text.compare(i, 2, "</") == 0) {
            i += 2;
            skipTo(">");
            if (depth > 0)
                --depth;
        } else {
            ++i;
            char quote = 0;
            bool closed = false;
            for (; i < n; ++i) {
                const char c = text[i];
                if (quote) {
                    if (c == quote)
                        quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    closed = text[i - 1] == '/';
                    ++i;
                    break;
                }
            }
            if (!closed && ++depth > maxDepth)
                return true;
        }
    }
    return false;
}

// Terminators after the text handed to the parser (a UTF-8 sequence is at most four bytes).
constexpr std::size_t kParserSlack = 4;

// Parses `path` into `doc`; empty when it worked, else the reason (empty bytes and `missing`
// set when there is nothing there).
std::string ParseFile(TiXmlDocument &doc, const std::string &path, bool *missing)
{
    *missing = false;
    safefile::ReadResult file = safefile::ReadLimited(path, kMaxFileBytes);
    if (file.status == safefile::ReadStatus::Missing) {
        *missing = true;
        return "missing";
    }
    if (file.status == safefile::ReadStatus::Damaged)
        return file.reason;
    if (file.bytes.empty())
        return "empty";
    if (file.bytes.find('\0') != std::string::npos)
        return "not-well-formed";
    if (TooDeep(file.bytes, kMaxDepth))
        return "too-deep";
    // As the parser's own file loader does: every line end becomes a line feed.
    std::string text;
    text.reserve(file.bytes.size() + kParserSlack);
    for (std::size_t i = 0; i < file.bytes.size(); ++i) {
        const char c = file.bytes[i];
        if (c == '\r') {
            text.push_back('\n');
            if (i + 1 < file.bytes.size() && file.bytes[i + 1] == '\n')
                ++i;
        } else {
            text.push_back(c);
        }
    }
    // The parser steps over a whole UTF-8 sequence from its lead byte, also over the end of a
    // text that cuts the sequence short: the extra terminators keep it inside the buffer.
    text.append(kParserSlack, '\0');
    doc.Clear();
    doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (doc.Error())
        return "not-well-formed";
    if (!doc.RootElement())
        return "no-top-element";
    return std::string();
}

} // namespace

bool LoadDocument(TiXmlDocument &doc, const char *path)
{
    if (!path || !*path)
        return false;
    const std::string file(path);
    safefile::RemoveStaleTemporaries(file);
    bool missing = false;
    const std::string reason = ParseFile(doc, file, &missing);
    if (reason.empty())
        return true;
    doc.Clear();
    bool backupMissing = false;
    if (missing) {
        // The first run: nothing to say. Only a file restored earlier in this run that could
        // not be written back has its last good copy standing in for it.
        if (safefile::StandsInForFile(file) &&
            ParseFile(doc, safefile::BackupPath(file), &backupMissing).empty())
            return true;
        doc.Clear();
        return false;
    }

    // Damaged: its bytes are kept aside, never overwritten, and the last good copy is used and
    // written back as the file, so that a second load in this run and the next start find it.
    const std::string aside = safefile::KeepAside(file, reason);
    const bool usedBackup = ParseFile(doc, safefile::BackupPath(file), &backupMissing).empty();
    if (usedBackup)
        safefile::RestoreFromBackup(file);
    else
        doc.Clear();
    qCWarning(lcStore).noquote() << "cannot load" << path << "(" << reason.c_str() << "); kept as"
                                 << (aside.empty() ? "(left in place)" : aside.c_str())
                                 << (usedBackup ? "; the last good copy is loaded and written back"
                                                : "; starting without it");
    safefile::NoteDamagedFile({QFile::decodeName(path), QFile::decodeName(aside.c_str()),
                               QString::fromStdString(reason), usedBackup});
    return usedBackup;
}

bool ReadDocument(TiXmlDocument &doc, const char *path)
{
    if (!path || !*path)
        return false;
    bool missing = false;
    if (ParseFile(doc, std::string(path), &missing).empty())
        return true;
    doc.Clear();
    return false;
}

bool SaveDocument(const TiXmlDocument &doc, const char *path, bool ownerOnly)
{
    if (!path || !*path)
        return false;
    // A store that holds nothing (its file was missing or unusable and nothing was added since)
    // has nothing to keep: an empty file would only be taken for a damaged one next time.
    if (!doc.RootElement())
        return true;

    // A file that would not load again is not written: the parser steps over a whole UTF-8
    // sequence from its lead byte, so a text ending in a cut sequence (taken, say, from a value
    // that was not quoted) would swallow the quote that closes it and the file would be damaged.
    TiXmlPrinter printer;
    doc.Accept(&printer);
    std::string text = printer.Str();
    text.append(kParserSlack, '\0');
    TiXmlDocument check;
    check.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (check.Error()) {
        qCWarning(lcStore) << "not saving" << path << "- what it holds would not load again";
        return false;
    }

    mode_t mode = 0644;
    struct stat st;
    if (::stat(path, &st) == 0 && S_ISREG(st.st_mode))
        mode = st.st_mode & 0777;
    if (ownerOnly)
        mode = 0600;

    // The file replaced becomes the backup only when it is itself a good document; one that
    // is not is kept aside instead.
    const auto isGood = [](const std::string &current) {
        TiXmlDocument check;
        bool missing = false;
        return ParseFile(check, current, &missing).empty();
    };
    return safefile::WriteAtomically(
        std::string(path), mode, [&doc](FILE *f) { return doc.SaveFile(f); }, isGood);
}

} // namespace storexml
