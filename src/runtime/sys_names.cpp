// The plain-file-name rule every program shares: a name a description may
// give for a file beside the package.
#include <cstring>

#include "runtime/sys.h"

bool sys_is_bare_name(const char* name) {
    if (!name || !name[0] || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(name); *c; ++c)
        if (*c == '/' || *c == '\\' || *c == ':' || *c < 0x20 || *c == 0x7f) return false;
    return true;
}
