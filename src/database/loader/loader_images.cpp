// Images that several Bitmap or Cubemap nodes of a package's descriptions
// name: decoded once, a copy kept (counted in the budget) until the last
// node that names it has taken its own.
#include <cstdlib>
#include <cstring>

#include "database/loader/loader_internal.h"
#include "database/loader/loader_util.h"

namespace {

const uint32_t kNameSize = 32;  // entry names compare on this many characters
const uint32_t kMaxShared = 4096;
// The names' hash table: open addressing, each slot an item's index + 1.
const uint32_t kSlots = 2 * kMaxShared;

struct SharedImage {
    char name[kNameSize];
    uint32_t uses_left;  // lookups of the name still to come
    LoadedImage image;   // the kept copy; no pixels until decoded once
    Budget* budget;
    uint64_t cost;
};

struct Shared {
    FILE* file;
    SharedImage* items;
    uint32_t count;
    uint16_t* slots;
};

Shared shared = {};

// FNV-1a over the characters a name compares on.
uint32_t first_slot(const char* name) {
    uint32_t h = 2166136261u;
    for (uint32_t i = 0; i < kNameSize && name[i]; ++i) h = (h ^ static_cast<uint8_t>(name[i])) * 16777619u;
    return h & (kSlots - 1);
}

// The slot that holds the name, or the free slot where it would go.
uint32_t slot_of(const char* name) {
    uint32_t k = first_slot(name);
    while (shared.slots[k] && std::strncmp(shared.items[shared.slots[k] - 1].name, name, kNameSize) != 0)
        k = (k + 1) & (kSlots - 1);
    return k;
}

SharedImage* find(FILE* file, const char* name) {
    if (!file || file != shared.file || !name) return nullptr;
    const uint16_t index = shared.slots[slot_of(name)];
    return index ? &shared.items[index - 1] : nullptr;
}

void count_use(const char* name) {
    if (!name || !*name) return;
    if (SharedImage* s = find(shared.file, name)) {
        ++s->uses_left;
        return;
    }
    if (shared.count == kMaxShared) return;
    shared.slots[slot_of(name)] = static_cast<uint16_t>(shared.count + 1);
    SharedImage* s = &shared.items[shared.count++];
    *s = SharedImage{};
    std::memcpy(s->name, name, strnlen(name, kNameSize));
    s->uses_left = 1;
}

void drop(SharedImage* s) {
    std::free(s->image.pixels);
    budget_give(s->budget, s->cost);
    s->image = LoadedImage{};
    s->cost = 0;
}

}  // namespace

void loader_share_images(FILE* file, const XmlNode* const* roots, int count) {
    loader_forget_images(shared.file);
    if (!file) return;
    shared.items = static_cast<SharedImage*>(std::calloc(kMaxShared, sizeof(SharedImage)));
    shared.slots = static_cast<uint16_t*>(std::calloc(kSlots, sizeof(uint16_t)));
    if (!shared.items || !shared.slots) {
        std::free(shared.items);
        std::free(shared.slots);
        shared = Shared{};
        return;
    }
    shared.file = file;
    static const char* const kFaces[6] = {"xp", "xn", "yp", "yn", "zp", "zn"};
    for (int r = 0; r < count; ++r) {
        const XmlNode* doc = roots[r] ? roots[r]->first_child : nullptr;
        for (const XmlNode* section = doc ? doc->first_child : nullptr; section; section = section->next) {
            for (const XmlNode* n = section->first_child; n; n = n->next) {
                if (loader_name_is(n, "Bitmap")) {
                    count_use(loader_attr(n, "filename"));
                } else if (loader_name_is(n, "Cubemap")) {
                    for (const char* face : kFaces) count_use(loader_attr(n, face));
                }
            }
        }
    }
}

void loader_forget_images(FILE* file) {
    if (!file || file != shared.file) return;
    for (uint32_t i = 0; i < shared.count; ++i) drop(&shared.items[i]);
    std::free(shared.items);
    std::free(shared.slots);
    shared = Shared{};
}

bool loader_take_shared_image(FILE* file, const char* name, Budget* budget, LoadedImage* out) {
    SharedImage* s = find(file, name);
    if (!s || !s->image.pixels) return false;
    const uint64_t cost = loader_image_cost(&s->image);
    const size_t bytes = static_cast<size_t>(s->image.width) * static_cast<size_t>(s->image.height) *
                         static_cast<size_t>(s->image.components);
    if (s->uses_left > 0) --s->uses_left;
    if (s->uses_left == 0 && s->budget == budget) {
        // The last use takes the kept copy itself, and its count with it.
        *out = s->image;
        s->image = LoadedImage{};
        s->cost = 0;
        return true;
    }
    uint8_t* copy = nullptr;
    BudgetCharge held = budget_charge(budget);
    if (budget_charge_take(&held, cost)) copy = static_cast<uint8_t*>(std::malloc(bytes));
    if (!copy) budget_charge_release(&held);
    budget_charge_keep(&held);
    if (!copy) {
        // Decoded again by the caller.
        if (s->uses_left == 0) drop(s);
        return false;
    }
    std::memcpy(copy, s->image.pixels, bytes);
    *out = s->image;
    out->pixels = copy;
    if (s->uses_left == 0) drop(s);
    return true;
}

void loader_keep_shared_image(FILE* file, const char* name, const LoadedImage* image, Budget* budget) {
    SharedImage* s = find(file, name);
    if (!s || s->image.pixels || !image || !image->pixels) return;
    if (s->uses_left > 0) --s->uses_left;
    if (s->uses_left == 0) return;
    const uint64_t cost = loader_image_cost(image);
    const size_t bytes =
        static_cast<size_t>(image->width) * static_cast<size_t>(image->height) * static_cast<size_t>(image->components);
    BudgetCharge held = budget_charge(budget);
    if (!budget_charge_take(&held, cost)) return;
    uint8_t* copy = static_cast<uint8_t*>(std::malloc(bytes));
    if (!copy) {
        budget_charge_release(&held);
        return;
    }
    budget_charge_keep(&held);
    std::memcpy(copy, image->pixels, bytes);
    s->image = *image;
    s->image.pixels = copy;
    s->budget = budget;
    s->cost = cost;
}
