#pragma once
// Progress lines of the data store on the debug output (cut to 255 characters).
void StoreTrace(const char *format, ...) __attribute__((format(printf, 1, 2)));
