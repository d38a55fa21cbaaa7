#include "app/IsolatedName.h"

namespace {
constexpr char16_t kLeftToRightIsolate = 0x2066;
constexpr char16_t kRightToLeftIsolate = 0x2067;
constexpr char16_t kFirstStrongIsolate = 0x2068;
constexpr char16_t kPopDirectionalIsolate = 0x2069;
constexpr char16_t kReplacement = 0xFFFD;
} // namespace

QString IsolatedName(const QString &name)
{
    QString out;
    out.reserve(name.size() + 2);
    out += QChar(kFirstStrongIsolate);
    int open = 0; // isolates the name itself opened and has not closed yet
    // Controls and separators are all in the basic plane: a surrogate pair passes whole.
    for (const QChar c : name) {
        switch (c.unicode()) {
        case kLeftToRightIsolate:
        case kRightToLeftIsolate:
        case kFirstStrongIsolate:
            ++open;
            out += c;
            continue;
        case kPopDirectionalIsolate:
            if (open > 0) {
                --open;
                out += c;
            }
            continue;
        default:
            break;
        }
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph)
            out += QChar(kReplacement);
        else
            out += c;
    }
    out += QString(open + 1, QChar(kPopDirectionalIsolate));
    return out;
}
