// Package lookups over arbitrary bytes: every answer must be a buffer of
// exactly the reported size, read from within the input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "database/dpk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!f) return 0;
    char first[33] = {};
    if (size > 3) memcpy(first, data + 3, size - 3 < 32 ? size - 3 : 32);
    const char* names[] = {"demo.xmlz", "loading.xmlz", first, "", "NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN"};
    for (const char* name : names) {
        uint32_t n = 0xFFFFFFFFu;
        uint8_t* entry = dpk_read_entry(f, name, &n);
        if (entry) {
            if (n > size) abort();
            volatile uint8_t sum = 0;
            for (uint32_t i = 0; i < n; ++i) sum = uint8_t(sum + entry[i]);
            free(entry);
        } else if (n != 0xFFFFFFFFu) {
            abort();  // size written for an absent entry
        }
    }
    fclose(f);
    return 0;
}
