// The memory budget: its default from the machine's memory, the
// setting, and the counting.
#include "database/budget.h"

#include <SDL.h>

#include <cstdlib>

namespace {

uint64_t limit_setting = 0;  // 0: the default

// What the GL driver holds for one linked program besides its texts
// (measured on Mesa: about 200 KB for a small program before its first
// draw compiles it for the pipeline).
constexpr uint64_t kProgramBytes = 512ull << 10;
// A texture object of the GL driver (measured on Mesa: about 1.2 KB a name
// from glGenTextures).
constexpr uint64_t kTextureNameBytes = 1536;

// What the driver's storage of a texture, or of a pixel buffer, takes
// besides its texels: its records and its pages.
constexpr uint64_t kStorageBytes = 8192;

// A texture level as the driver lays it out (measured on Mesa's llvmpipe):
// four bytes a texel, rows padded to 64 bytes, a multiple of four rows.
uint64_t level_bytes(uint64_t width, uint64_t height) { return ((width * 4 + 63) & ~63ull) * ((height + 3) & ~3ull); }

// VT_TEST_BUDGET_MIB, for the tests: a lower limit in MiB; anything else
// (absent, not a number, not lower) leaves the default.
uint64_t test_limit(uint64_t fallback) {
    const char* text = std::getenv("VT_TEST_BUDGET_MIB");
    if (!text || !*text) return fallback;
    char* end = nullptr;
    unsigned long long mib = std::strtoull(text, &end, 10);
    if (*end || text[0] == '-' || mib == 0 || mib >= (fallback >> 20)) return fallback;
    return static_cast<uint64_t>(mib) << 20;
}

}  // namespace

uint64_t budget_default_for(int64_t ram_mib, unsigned pointer_bytes) {
    // A 32-bit program keeps room for itself in its address space.
    const uint64_t most = pointer_bytes < 8 ? 1ull << 30 : 2ull << 30;
    if (ram_mib <= 0) return most;
    uint64_t half = (static_cast<uint64_t>(ram_mib) << 20) / 2;
    return half < most ? half : most;
}

uint64_t budget_default() { return budget_default_for(SDL_GetSystemRAM(), sizeof(void*)); }

void budget_set_limit(uint64_t bytes) { limit_setting = bytes; }

uint64_t budget_limit() { return limit_setting ? limit_setting : test_limit(budget_default()); }

Budget budget_new() { return Budget{budget_limit(), 0, 0}; }

bool budget_take(Budget* budget, uint64_t bytes) {
    if (!budget) return true;
    if (bytes > budget->limit || budget->used > budget->limit - bytes) return false;
    budget->used += bytes;
    if (budget->used > budget->peak) budget->peak = budget->used;
    return true;
}

void budget_give(Budget* budget, uint64_t bytes) {
    if (!budget) return;
    budget->used = bytes < budget->used ? budget->used - bytes : 0;
}

bool budget_resize(Budget* budget, uint64_t* counted, uint64_t bytes) {
    if (bytes > *counted && !budget_take(budget, bytes - *counted)) return false;
    if (bytes < *counted) budget_give(budget, *counted - bytes);
    *counted = bytes;
    return true;
}

bool budget_charge_take(BudgetCharge* charge, uint64_t bytes) {
    if (!budget_take(charge->budget, bytes)) return false;
    charge->bytes += bytes;
    return true;
}

void budget_charge_keep(BudgetCharge* charge) { charge->bytes = 0; }

void budget_charge_keep_part(BudgetCharge* charge, uint64_t bytes) {
    charge->bytes -= bytes < charge->bytes ? bytes : charge->bytes;
}

void budget_charge_release(BudgetCharge* charge) {
    budget_give(charge->budget, charge->bytes);
    charge->bytes = 0;
}

uint64_t budget_room(const Budget* budget) {
    if (!budget) return UINT64_MAX;
    return budget->used < budget->limit ? budget->limit - budget->used : 0;
}

uint64_t budget_texture_bytes(uint64_t width, uint64_t height, bool mipmapped) {
    const uint64_t first = level_bytes(width, height);
    if (!mipmapped) return first + kStorageBytes;
    // Levels given one by one after the first move the texture into new
    // storage for the whole chain, and the first level's storage stays
    // until it is drawn.
    uint64_t chain = 0;
    for (uint64_t w = width, h = height;;) {
        chain += level_bytes(w, h);
        if (w <= 1 && h <= 1) break;
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    return first + kStorageBytes + chain + kStorageBytes;
}

uint64_t budget_pixel_buffer_bytes(uint64_t bytes) { return ((bytes + 4095) & ~4095ull) + kStorageBytes; }

uint64_t budget_texture_name_bytes() { return kTextureNameBytes; }

uint64_t budget_mipmap_work_bytes(uint64_t width, uint64_t height, uint64_t components) {
    const uint64_t bytes = width * height * components;
    return budget_block_bytes(bytes) + budget_block_bytes(bytes / 4 + components);
}

uint64_t budget_line_list_bytes(uint64_t index_count) { return budget_block_bytes(index_count / 3 * 12); }

uint64_t budget_program_bytes(uint64_t text_bytes) { return kProgramBytes + 4 * text_bytes; }

uint64_t budget_block_bytes(uint64_t n) {
    uint64_t b = (n + 8 + 15) & ~static_cast<uint64_t>(15);
    return b < 32 ? 32 : b;
}

uint64_t budget_generated_image_bytes() { return budget_block_bytes(256ull * 256 * 3); }
