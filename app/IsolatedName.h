#pragma once
// A name from outside the client (a device's or a channel's name, as the device or whoever set
// it up wrote it) put into one of the client's own sentences: a message box, a prompt, a corner
// notice, a ticker line. Such a name may hold characters that act on the text around it: a
// direction override (U+202E) that draws the rest of the sentence backwards, a line or paragraph
// separator (U+2028, U+2029) or a newline that starts a line of its own inside the box (a line
// the device wrote, not the client), an escape or another control shown as a box glyph.
// Any thread.
#include <QString>

// The name as one isolated piece of text: wrapped in FIRST STRONG ISOLATE (U+2068) and POP
// DIRECTIONAL ISOLATE (U+2069), so that its direction (taken from its own first strong
// character) stays inside it, and an embedding or override it leaves open ends with it. Every
// control character (C0, DEL, C1: newlines, tabs, escape) and every line or paragraph separator
// becomes U+FFFD, which shows where the name held something that cannot be shown rather than
// joining its pieces as if nothing were there. Isolates the name opens and does not close are
// closed before the end, and a POP DIRECTIONAL ISOLATE with no isolate of the name's own to close
// is left out, so the name can neither end the wrapping early nor keep it open past its end.
// Everything else (letters of any script, joiners, direction marks inside it) stays as it is.
QString IsolatedName(const QString &name);
