// The demo package file: a directory of named entries and their data.
#pragma once
#include <cstdint>
#include <cstdio>

// The entry's bytes (owned by the caller) and their count, or null.
uint8_t* dpk_read_entry(FILE* file, const char* name, uint32_t* size);
// Reads the directory and the size of an open package once, for the
// lookups in that file until dpk_forget (to be called before it is closed):
// every entry the directory holds. Returns the bytes the index holds (0: not
// indexed). A few packages can be indexed at once; without an index a lookup
// walks the directory itself.
uint64_t dpk_index(FILE* file);
// Reads the directory of an open package once for the names given (null
// ones skipped) and keeps where the first entry of each is, or that there
// is none, for the lookups of those names in that file until dpk_forget; a
// lookup of another name walks the directory. Names given again add to
// those kept. The index holds about 48 bytes a name. False when nothing
// could be kept.
bool dpk_index_names(FILE* file, const char* const* names, uint32_t count);
void dpk_forget(FILE* file);
// Directory entries read so far by lookups and indexing, for the tests.
uint64_t dpk_directory_reads();

// Why an entry could not be read.
enum DpkFault {
    DPK_READ = 0,       // read
    DPK_ABSENT,         // the directory ends without it
    DPK_NO_TERMINATOR,  // the file ends inside the directory
    DPK_PAST_END,       // its bytes would run past the end of the file
    DPK_UNREADABLE,     // the file cannot be sized, sought or read
    DPK_NO_MEMORY,
};
// Why the last dpk_read_entry returned null (DPK_READ after one that read).
DpkFault dpk_last_fault();
// Whether that fault was given out before for the same name through an
// index: an entry of an indexed name that cannot be read is not read again.
bool dpk_last_fault_repeated();
// One line's words for a fault ("" for DPK_READ).
const char* dpk_fault_text(DpkFault fault);

struct DpkListItem {
    char name[32];
    char directory[32];
};

// Names compare on their first 32 characters; the first added is kept.
struct DpkList {
    DpkListItem* items;
    uint32_t count;
    uint32_t capacity;
    uint32_t* slots;  // 2 * capacity of them, open addressing: 0 or an item's index + 1
};

DpkList* dpk_list_create();
void dpk_list_add(DpkList* list, const char* name, const char* directory);
void dpk_list_free(DpkList* list);
int dpk_write(const DpkList* list, const char* path);  // number of failures, 0 = all written
// The package file, created or emptied, open for binary writing; null on failure.
FILE* dpk_create_file(const char* path);
