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
    // Each name walked, then through the directory's index, then through an
    // index of the names, twice: all the same, faults included.
    uint8_t* walked[5] = {};
    uint32_t sizes[5] = {};
    DpkFault faults[5] = {};
    for (int pass = 0; pass < 4; ++pass) {
        if (pass == 1) dpk_index(f);
        if (pass == 2) {
            dpk_forget(f);
            dpk_index_names(f, names, 5);
        }
        for (int k = 0; k < 5; ++k) {
            uint32_t n = 0xFFFFFFFFu;
            uint8_t* entry = dpk_read_entry(f, names[k], &n);
            if (entry) {
                if (n > size) abort();
                volatile uint8_t sum = 0;
                for (uint32_t i = 0; i < n; ++i) sum = uint8_t(sum + entry[i]);
            } else if (n != 0xFFFFFFFFu) {
                abort();  // size written for an absent entry
            }
            if (pass == 0) {
                walked[k] = entry;
                sizes[k] = n;
                faults[k] = dpk_last_fault();
                continue;
            }
            if (!entry != !walked[k] || (entry && (n != sizes[k] || memcmp(entry, walked[k], n) != 0))) abort();
            if (dpk_last_fault() != faults[k]) abort();
            free(entry);
        }
    }
    for (uint8_t* entry : walked) free(entry);
    dpk_forget(f);
    fclose(f);
    return 0;
}
