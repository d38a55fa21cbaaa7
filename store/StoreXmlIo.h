#pragma once
// Small helpers shared by the XML file stores of a user's folder: numbers as the files hold
// them, and loading and saving a TinyXML document (saving goes through a temporary file in the
// same folder and a rename, so a crash or a full disk never leaves a half-written file behind).
//
// Threads: any; two threads never save the same file (each store owns its file).
#include <cstddef>
#include <cstdint>
#include <string>

#include "store/StoreText.h" // StoreSetText: bounded copies into fixed fields

class TiXmlDocument;
class TiXmlElement;

namespace storexml {

// Results shared by the XML stores.
enum {
    kOk = 0,
    kNullPath = -101,     // null path, or no path remembered for a save
    kFileError = -102,    // cannot be loaded (missing, empty, not well-formed) or written
    kNoTopElement = -201, // the top element is missing
    kMissingAttribute = -202,
    kMissingNumber = -401,
    kMissingText = -402
};

// A number as the files hold it: optional blanks and sign, then leading decimal digits; a text
// without digits reads 0. Read as the C library reads an int, so that an unsigned 32-bit value
// written in decimal reads back to the same bits.
int32_t ToInt32(const char *text);

// Reads a numeric attribute; false when it is absent (the value is then untouched).
bool ReadInt(const TiXmlElement *element, const char *name, int32_t *value);
bool ReadUInt(const TiXmlElement *element, const char *name, uint32_t *value);
// Writes numbers in decimal.
void WriteInt(TiXmlElement *element, const char *name, int32_t value);
void WriteUInt(TiXmlElement *element, const char *name, uint32_t value);

// A new document that starts with the declaration version "1.0", encoding "UTF-8".
void AddDeclaration(TiXmlDocument &doc);

// Files larger than this are refused before they are read.
constexpr std::size_t kMaxFileBytes = 32u << 20;

// Loads the file as UTF-8, after removing the temporaries of interrupted saves beside it.
// False, silently, when it is missing. A file that is there but cannot be used (unreadable,
// not a file, too large, nested too deep, empty, not well-formed, no top element) is moved
// aside, logged and noted for the user (safefile::TakeDamageNotices); the last good copy
// ("<file>.bak") is then loaded instead (true) when there is one, and written back as the file,
// so that later loads in this run and the next start find it.
bool LoadDocument(TiXmlDocument &doc, const char *path);

// Only reads and parses the file (the same checks as LoadDocument): nothing is moved aside,
// noted or restored, for files that belong to another part of the program or another user.
// False when it is missing or cannot be used.
bool ReadDocument(TiXmlDocument &doc, const char *path);

// Writes the document to a temporary file beside `path` and renames it over `path`, keeping the
// version it replaces as "<file>.bak" (or aside, when that one is damaged). Files that hold
// secrets are written owner-only (0600); other files keep the mode of the file they replace
// (0644 for a new one). False when anything fails; the old file is then left as it was.
bool SaveDocument(const TiXmlDocument &doc, const char *path, bool ownerOnly);

} // namespace storexml
