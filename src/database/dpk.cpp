// The demo package file: entry lookup, and the writer with its file list.
#include "database/dpk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Offsets into a package are 64-bit on every target (the 32-bit builds set
// _FILE_OFFSET_BITS=64).
static_assert(sizeof(off_t) >= 8, "package offsets must be 64-bit");

const uint8_t kMagic[3] = {'D', 'P', 0x01};
const uint32_t kEntrySize = 40;
const uint32_t kNameSize = 32;

uint32_t read_be32(const uint8_t* b) {
    return (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
           (static_cast<uint32_t>(b[2]) << 8) | static_cast<uint32_t>(b[3]);
}

void put_be32(uint8_t* b, uint32_t v) {
    b[0] = static_cast<uint8_t>(v >> 24);
    b[1] = static_cast<uint8_t>(v >> 16);
    b[2] = static_cast<uint8_t>(v >> 8);
    b[3] = static_cast<uint8_t>(v);
}

// The whole file in memory, refusing more than `limit` bytes. Null when it
// cannot be opened or read (or is too large).
uint8_t* read_source(const char* path, uint64_t limit, uint64_t* length, bool* too_large) {
    *too_large = false;
    FILE* f = std::fopen(path, "rb");
    if (!f) return nullptr;
    size_t cap = 4096, len = 0;
    uint8_t* data = static_cast<uint8_t*>(std::malloc(cap));
    while (data) {
        if (len == cap) {
            if (cap > limit) {
                *too_large = true;
                break;
            }
            uint8_t* grown = static_cast<uint8_t*>(std::realloc(data, cap * 2));
            if (!grown) break;
            data = grown;
            cap *= 2;
        }
        size_t got = std::fread(data + len, 1, cap - len, f);
        len += got;
        if (got == 0) {
            bool failed = ferror(f);
            std::fclose(f);
            if (failed) {
                std::free(data);
                return nullptr;
            }
            if (len > limit) {
                *too_large = true;
                std::free(data);
                return nullptr;
            }
            *length = len;
            return data;
        }
    }
    std::free(data);
    std::fclose(f);
    return nullptr;
}

// Where the names of a package's directory are: each name (zero-padded past
// its end, so that equal names compare equal byte for byte) once, with the
// first entry of that name, sorted by name.
enum : uint8_t { kWanted, kFound, kMissing, kFailed };

struct Named {
    uint8_t name[kNameSize];
    uint32_t order;  // while sorting: which of equal names comes first
    uint32_t start;
    uint32_t end;
    uint8_t state;  // kWanted until the directory is read
    uint8_t fault;  // why the read failed (kFailed), or the lookup's (kMissing)
    uint8_t told;   // a fault was given out for it
};

struct Index {
    FILE* file;
    off_t file_size;
    Named* names;
    uint32_t count;
    bool whole;       // every name of the directory is held: any other is not there
    bool terminated;  // the directory ends with its terminator, not cut short
};

Index indexes[4];
uint64_t directory_reads = 0;

Index* find_index(FILE* file) {
    for (Index& x : indexes)
        if (x.file == file) return &x;
    return nullptr;
}

void free_index(Index* x) {
    std::free(x->names);
    *x = Index{};
}

// A name as a lookup compares it: at most 32 characters, up to its first zero.
void padded(uint8_t* out, const char* name) {
    std::memset(out, 0, kNameSize);
    std::memcpy(out, name, strnlen(name, kNameSize));
}

int compare_named(const Named& a, const Named& b) {
    int c = std::memcmp(a.name, b.name, kNameSize);
    if (c != 0) return c;
    return a.order < b.order ? -1 : a.order > b.order ? 1 : 0;
}

// Sorts without the standard library's allocations: a heap sort.
void sift_down(Named* e, uint32_t root, uint32_t n) {
    for (;;) {
        uint32_t child = 2 * root + 1;
        if (child >= n) return;
        if (child + 1 < n && compare_named(e[child], e[child + 1]) < 0) ++child;
        if (compare_named(e[root], e[child]) >= 0) return;
        Named t = e[root];
        e[root] = e[child];
        e[child] = t;
        root = child;
    }
}

// Sorts by name, then order, and keeps the first of each name; the count
// kept.
uint32_t sort_names(Named* e, uint32_t n) {
    for (uint32_t i = n / 2; i-- > 0;) sift_down(e, i, n);
    for (uint32_t i = n; i-- > 1;) {
        Named t = e[0];
        e[0] = e[i];
        e[i] = t;
        sift_down(e, 0, i);
    }
    uint32_t kept = 0;
    for (uint32_t i = 0; i < n; ++i)
        if (kept == 0 || std::memcmp(e[kept - 1].name, e[i].name, kNameSize) != 0) e[kept++] = e[i];
    return kept;
}

Named* find_named(const Index* x, const uint8_t* name) {
    uint32_t lo = 0, hi = x->count;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        int c = std::memcmp(x->names[mid].name, name, kNameSize);
        if (c == 0) return &x->names[mid];
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return nullptr;
}

Named* new_names(uint64_t count) {
    if (count > UINT32_MAX || count * sizeof(Named) > SIZE_MAX) return nullptr;
    return static_cast<Named*>(std::malloc(static_cast<size_t>(count ? count : 1) * sizeof(Named)));
}

bool is_terminator(const uint8_t* raw, size_t got) {
    if (got < kNameSize) return false;
    for (uint32_t i = 0; i < kNameSize; ++i)
        if (raw[i]) return false;
    return true;
}

// Reads the directory from its start up to its terminator or to the first
// entry cut short, calling visit(name bytes, start, end) for each whole
// entry. False when the file cannot be sought or read.
template <class Visit>
bool read_directory(FILE* file, bool* terminated, Visit visit) {
    *terminated = false;
    if (fseeko(file, 3, SEEK_SET) != 0) return false;
    uint8_t raw[kEntrySize];
    for (;;) {
        size_t got = std::fread(raw, 1, kEntrySize, file);
        *terminated = is_terminator(raw, got);
        if (got < kEntrySize || *terminated) break;
        ++directory_reads;
        visit(raw, read_be32(raw + 32), read_be32(raw + 36));
    }
    return !ferror(file);
}

bool size_of(FILE* file, off_t* size) {
    if (fseeko(file, 0, SEEK_END) != 0) return false;
    *size = ftello(file);
    return *size >= 0;
}

uint8_t* read_at(FILE* file, off_t file_size, uint32_t start, uint32_t end, uint32_t* size, DpkFault* fault) {
    uint32_t length = end - start + 1;
    *fault = DPK_PAST_END;
    if (static_cast<uint64_t>(start) + length > static_cast<uint64_t>(file_size)) return nullptr;
    *fault = DPK_NO_MEMORY;
    uint8_t* data = static_cast<uint8_t*>(std::malloc(length ? length : 1));
    if (!data) return nullptr;
    if (fseeko(file, static_cast<off_t>(start), SEEK_SET) != 0 || std::fread(data, 1, length, file) != length) {
        *fault = DPK_UNREADABLE;
        std::free(data);
        return nullptr;
    }
    if (size) *size = length;
    *fault = DPK_READ;
    return data;
}

}  // namespace

uint64_t dpk_index(FILE* file) {
    if (!file || find_index(file)) return 0;
    Index* slot = find_index(nullptr);
    off_t file_size = 0;
    if (!slot || !size_of(file, &file_size)) return 0;
    // Counted first, so that the index is made in one block of its size.
    uint64_t count = 0;
    bool terminated = false;
    if (!read_directory(file, &terminated, [&](const uint8_t*, uint32_t, uint32_t) { ++count; })) return 0;
    // A 32-bit program may not be able to hold the index of a large directory.
    const uint64_t bytes = count * sizeof(Named);
    Named* names = new_names(count);
    if (!names) return 0;
    uint32_t n = 0;
    const bool read = read_directory(file, &terminated, [&](const uint8_t* raw, uint32_t start, uint32_t end) {
        if (n == count) return;
        Named* e = &names[n];
        *e = Named{};
        padded(e->name, reinterpret_cast<const char*>(raw));
        e->order = n++;
        e->start = start;
        e->end = end;
        e->state = kFound;
    });
    // A file that changed between the two readings is walked instead.
    if (!read || n != count) {
        std::free(names);
        return 0;
    }
    *slot = Index{file, file_size, names, sort_names(names, n), true, terminated};
    return bytes;
}

bool dpk_index_names(FILE* file, const char* const* names, uint32_t count) {
    if (!file || (count && !names)) return false;
    Index* old = find_index(file);
    if (old && old->whole) return true;
    Index* slot = old ? old : find_index(nullptr);
    off_t file_size = 0;
    if (!slot || !size_of(file, &file_size)) return false;
    // The names held, then the new ones: the first of a name is kept.
    const uint32_t held = old ? old->count : 0;
    Named* table = new_names(static_cast<uint64_t>(held) + count);
    if (!table) return false;
    uint32_t n = 0;
    for (; n < held; ++n) {
        table[n] = old->names[n];
        table[n].order = n;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (!names[i]) continue;
        Named* e = &table[n];
        *e = Named{};
        padded(e->name, names[i]);
        e->order = n++;
        e->state = kWanted;
    }
    Index x = {file, file_size, table, sort_names(table, n), false, old ? old->terminated : false};
    // One reading of the directory finds every new name; the first entry of
    // a name wins.
    bool wanted = false;
    for (uint32_t i = 0; i < x.count && !wanted; ++i) wanted = x.names[i].state == kWanted;
    const bool read =
        !wanted || read_directory(file, &x.terminated, [&](const uint8_t* raw, uint32_t start, uint32_t end) {
            uint8_t name[kNameSize];
            padded(name, reinterpret_cast<const char*>(raw));
            Named* e = find_named(&x, name);
            if (!e || e->state != kWanted) return;
            e->state = kFound;
            e->start = start;
            e->end = end;
        });
    if (!read) {
        std::free(table);
        return false;
    }
    for (uint32_t i = 0; i < x.count; ++i) {
        Named* e = &x.names[i];
        if (e->state != kWanted) continue;
        e->state = kMissing;
        e->fault = static_cast<uint8_t>(x.terminated ? DPK_ABSENT : DPK_NO_TERMINATOR);
    }
    if (old) free_index(old);
    *slot = x;
    return true;
}

void dpk_forget(FILE* file) {
    Index* x = file ? find_index(file) : nullptr;
    if (x) free_index(x);
}

uint64_t dpk_directory_reads() { return directory_reads; }

namespace {

DpkFault last_fault = DPK_READ;
bool last_fault_repeated = false;

// A lookup through an index: false when the index does not know the name
// (it is walked).
bool read_indexed(Index* x, const char* name, uint8_t** out, uint32_t* size, DpkFault* fault) {
    uint8_t key[kNameSize];
    padded(key, name);
    Named* n = find_named(x, key);
    *out = nullptr;
    if (!n) {
        if (!x->whole) return false;
        *fault = x->terminated ? DPK_ABSENT : DPK_NO_TERMINATOR;
        return true;
    }
    if (n->state == kFound) {
        *out = read_at(x->file, x->file_size, n->start, n->end, size, fault);
        if (*out) return true;
        // An entry that cannot be read is not read again.
        n->state = kFailed;
        n->fault = static_cast<uint8_t>(*fault);
    }
    *fault = static_cast<DpkFault>(n->fault);
    last_fault_repeated = n->told;
    n->told = 1;
    return true;
}

uint8_t* read_entry(FILE* file, const char* name, uint32_t* size, DpkFault* fault) {
    *fault = DPK_UNREADABLE;
    last_fault_repeated = false;
    if (!file || !name) return nullptr;
    if (Index* x = find_index(file)) {
        uint8_t* data = nullptr;
        if (read_indexed(x, name, &data, size, fault)) return data;
    }
    // The offsets are checked against the file's real size, so a damaged
    // directory can neither make us allocate without bound nor hand out bytes
    // that were never read.
    if (fseeko(file, 0, SEEK_END) != 0) return nullptr;
    off_t file_size = ftello(file);
    if (file_size < 0 || fseeko(file, 3, SEEK_SET) != 0) return nullptr;

    uint8_t entry[kEntrySize];
    for (;;) {
        *fault = DPK_NO_TERMINATOR;
        if (std::fread(entry, 1, kNameSize, file) != kNameSize) return nullptr;
        bool terminator = true;
        for (uint32_t i = 0; i < kNameSize; ++i) terminator = terminator && entry[i] == 0;
        if (terminator) {
            *fault = DPK_ABSENT;
            return nullptr;
        }
        ++directory_reads;
        bool match = std::strncmp(reinterpret_cast<const char*>(entry), name, kNameSize) == 0;
        if (std::fread(entry + kNameSize, 1, 8, file) != 8) return nullptr;
        if (!match) continue;

        return read_at(file, file_size, read_be32(entry + 32), read_be32(entry + 36), size, fault);
    }
}

}  // namespace

uint8_t* dpk_read_entry(FILE* file, const char* name, uint32_t* size) {
    return read_entry(file, name, size, &last_fault);
}

DpkFault dpk_last_fault() { return last_fault; }

bool dpk_last_fault_repeated() { return last_fault != DPK_READ && last_fault_repeated; }

const char* dpk_fault_text(DpkFault fault) {
    switch (fault) {
        case DPK_READ: return "";
        case DPK_ABSENT: return "not in the package";
        case DPK_NO_TERMINATOR: return "the package's directory has no end";
        case DPK_PAST_END: return "its bytes run past the end of the package";
        case DPK_UNREADABLE: return "the package cannot be read";
        case DPK_NO_MEMORY: return "out of memory";
    }
    return "";
}

namespace {

// FNV-1a over a name's first 32 characters.
uint32_t list_hash(const char* name) {
    uint32_t h = 2166136261u;
    for (uint32_t i = 0; i < kNameSize && name[i]; ++i) h = (h ^ static_cast<uint8_t>(name[i])) * 16777619u;
    return h;
}

// The slot holding `name`, or the empty one where it would go.
uint32_t* list_slot(uint32_t* slots, uint32_t slot_count, const DpkListItem* items, const char* name) {
    uint32_t i = list_hash(name) & (slot_count - 1);
    while (slots[i] != 0 && std::strncmp(items[slots[i] - 1].name, name, kNameSize) != 0)
        i = (i + 1) & (slot_count - 1);
    return &slots[i];
}

// Items and slots for twice as many names; false (the list unchanged) when
// they cannot be had.
bool list_grow(DpkList* list) {
    if (list->capacity > 0x7FFFFFFFu / sizeof(DpkListItem)) return false;
    const uint32_t capacity = list->capacity * 2;
    uint32_t* slots = static_cast<uint32_t*>(std::calloc(2 * static_cast<size_t>(capacity), sizeof(uint32_t)));
    if (!slots) return false;
    void* grown = std::realloc(list->items, static_cast<size_t>(capacity) * sizeof(DpkListItem));
    if (!grown) {
        std::free(slots);
        return false;
    }
    list->items = static_cast<DpkListItem*>(grown);
    for (uint32_t k = 0; k < list->count; ++k)
        *list_slot(slots, 2 * capacity, list->items, list->items[k].name) = k + 1;
    std::free(list->slots);
    list->slots = slots;
    list->capacity = capacity;
    return true;
}

}  // namespace

DpkList* dpk_list_create() {
    DpkList* list = static_cast<DpkList*>(std::calloc(1, sizeof(DpkList)));
    if (!list) return nullptr;
    list->items = static_cast<DpkListItem*>(std::calloc(32, sizeof(DpkListItem)));
    list->slots = static_cast<uint32_t*>(std::calloc(64, sizeof(uint32_t)));
    if (!list->items || !list->slots) {
        dpk_list_free(list);
        return nullptr;
    }
    list->capacity = 32;
    return list;
}

void dpk_list_add(DpkList* list, const char* name, const char* directory) {
    if (!list || !name) return;
    if (*list_slot(list->slots, 2 * list->capacity, list->items, name) != 0) return;
    if (list->count == list->capacity && !list_grow(list)) return;
    DpkListItem* item = &list->items[list->count];
    std::memset(item, 0, sizeof *item);
    std::memcpy(item->name, name, strnlen(name, kNameSize));
    if (directory) std::memcpy(item->directory, directory, strnlen(directory, kNameSize));
    *list_slot(list->slots, 2 * list->capacity, list->items, name) = ++list->count;
}

void dpk_list_free(DpkList* list) {
    if (!list) return;
    std::free(list->items);
    std::free(list->slots);
    std::free(list);
}

int dpk_write(const DpkList* list, const char* path) {
    if (!list || !path) return 1;
    const uint32_t n = list->count;
    FILE* out = dpk_create_file(path);
    if (!out) return static_cast<int>(n) + 1;

    int failures = 0;
    bool write_failed = std::fwrite(kMagic, 1, 3, out) != 3;
    uint8_t zeros[kEntrySize] = {};
    for (uint32_t k = 0; k <= n; ++k) write_failed |= std::fwrite(zeros, 1, kEntrySize, out) != kEntrySize;

    // Offsets are 32-bit: the last data byte must lie below 4 GiB.
    const uint64_t limit = static_cast<uint64_t>(1) << 32;
    uint64_t offset = 3 + static_cast<uint64_t>(kEntrySize) * (static_cast<uint64_t>(n) + 1);
    for (uint32_t k = 0; k < n && !write_failed; ++k) {
        const DpkListItem* item = &list->items[k];
        char source[2 * kNameSize + 1];
        size_t dlen = strnlen(item->directory, kNameSize);
        size_t nlen = strnlen(item->name, kNameSize);
        std::memcpy(source, item->directory, dlen);
        std::memcpy(source + dlen, item->name, nlen);
        source[dlen + nlen] = '\0';

        uint64_t length = 0;
        bool too_large = false;
        uint8_t placeholder[2] = {'0', 0};
        uint8_t* data = read_source(source, limit - offset, &length, &too_large);
        const uint8_t* bytes = data;
        if (!data) {
            if (too_large)
                std::printf("Error: %s does not fit in the package!\n", source);
            else
                std::printf("Error: cannot open %s!\n", source);
            ++failures;
            bytes = placeholder;
            length = 2;
        }
        if (offset + length > limit) {
            // Not even the placeholder fits: the package ends before this entry.
            std::free(data);
            failures += static_cast<int>(n - k) - (data ? 0 : 1);
            break;
        }
        uint8_t entry[kEntrySize];
        std::memcpy(entry, item->name, kNameSize);
        put_be32(entry + 32, static_cast<uint32_t>(offset));
        put_be32(entry + 36, static_cast<uint32_t>(offset + length - 1));
        write_failed |= fseeko(out, static_cast<off_t>(3 + static_cast<uint64_t>(kEntrySize) * k), SEEK_SET) != 0;
        write_failed |= std::fwrite(entry, 1, kEntrySize, out) != kEntrySize;
        write_failed |= fseeko(out, static_cast<off_t>(offset), SEEK_SET) != 0;
        write_failed |= std::fwrite(bytes, 1, static_cast<size_t>(length), out) != static_cast<size_t>(length);
        offset += length;
        std::free(data);
    }
    std::fflush(stdout);
    if (std::fclose(out) != 0) write_failed = true;
    if (write_failed) ++failures;
    return failures;
}
