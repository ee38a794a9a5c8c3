// Creating a package file: owner read and write only, through the system's
// one way of creating a file.
#include "database/dpk.h"
#include "runtime/base/sys.h"

FILE* dpk_create_file(const char* path) { return sys_create_file(path); }
