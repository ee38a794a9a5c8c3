// The loader's memory budget: its default from the machine's memory, the
// setting, and the counting.
#include "database/loader_budget.h"

#include <SDL.h>

namespace {

constexpr uint64_t kMaxDefault = 2ull << 30;
uint64_t limit_setting = 0;  // 0: the default

}  // namespace

uint64_t loader_budget_default() {
    int mib = SDL_GetSystemRAM();
    if (mib <= 0) return kMaxDefault;
    // Takes half the reported RAM, capped: 8192 MiB gives 4 GiB and is cut to 2 GiB, while 2048
    // MiB gives 1 GiB.
    uint64_t half = (static_cast<uint64_t>(mib) << 20) / 2;
    return half < kMaxDefault ? half : kMaxDefault;
}

void loader_set_budget_limit(uint64_t bytes) { limit_setting = bytes; }

uint64_t loader_budget_limit() { return limit_setting ? limit_setting : loader_budget_default(); }

// The limit is read once here, so a later loader_set_budget_limit leaves existing budgets
// unchanged; used and peak start at 0.
LoaderBudget loader_budget_new() { return LoaderBudget{loader_budget_limit(), 0, 0}; }

bool loader_budget_take(LoaderBudget* budget, uint64_t bytes) {
    if (!budget) return true;
    // Checks against limit - bytes rather than adding to used, so the sum used + bytes is never
    // formed and cannot wrap.
    if (bytes > budget->limit || budget->used > budget->limit - bytes) return false;
    budget->used += bytes;
    if (budget->used > budget->peak) budget->peak = budget->used;
    return true;
}

void loader_budget_give(LoaderBudget* budget, uint64_t bytes) {
    if (!budget) return;
    budget->used = bytes < budget->used ? budget->used - bytes : 0;
}

uint64_t loader_budget_room(const LoaderBudget* budget) {
    if (!budget) return UINT64_MAX;
    return budget->used < budget->limit ? budget->limit - budget->used : 0;
}

uint64_t loader_texture_bytes(uint64_t width, uint64_t height) {
    uint64_t bytes = width * height * 4;
    return bytes + bytes / 3 + 4096;
}

uint64_t loader_block_bytes(uint64_t n) {
    // Adds 8 bytes, rounds up to a multiple of 16 and takes at least 32: n = 100 gives 112, and n
    // = 0 gives 32.
    uint64_t b = (n + 8 + 15) & ~static_cast<uint64_t>(15);
    return b < 32 ? 32 : b;
}

uint64_t loader_generated_image_bytes() { return loader_block_bytes(256ull * 256 * 3); }
