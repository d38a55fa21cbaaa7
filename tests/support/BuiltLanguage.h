#pragma once
// The language table of the built program tree ($CORVANE_DIST_DIR), English as its Config.ini
// names it, read into the process's language object. The table lives as long as the process,
// so it is read once; every later call answers what the first one found.
bool ReadBuiltLanguage();
