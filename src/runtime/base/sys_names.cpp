// The file-name rule every program shares: a name a description may give
// for a file in the demo's folder or below it.
#include <cstring>

#include "runtime/base/sys.h"

static bool is_separator(char c) { return c == '/' || c == '\\'; }

bool sys_is_name_below(const char* name) {
    if (!name || !name[0] || std::strcmp(name, ".") == 0) return false;
    if (is_separator(name[0])) return false;  // absolute, or a network share
    const char first = name[0];
    if (((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z')) && name[1] == ':') return false;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(name); *c; ++c)
        if (*c < 0x20 || *c == 0x7f) return false;
    // No ".." component on the way down.
    for (const char* part = name; *part;) {
        const char* end = part;
        while (*end && !is_separator(*end)) ++end;
        if (end - part == 2 && part[0] == '.' && part[1] == '.') return false;
        part = *end ? end + 1 : end;
    }
    return true;
}
