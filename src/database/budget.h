// The memory budget of a package's demos: what they hold in memory
// (descriptions, trees, model blocks, images, generated images and their
// buffers, meshes) is counted as it loads; a node that would pass the limit
// loads empty.
#pragma once
#include <cstdint>

struct Budget {
    uint64_t limit;  // bytes
    uint64_t used;   // bytes held now
    uint64_t peak;   // most bytes held at once
};

// Half of the physical memory, at most 2 GiB (the most when the size is
// unknown); at most 1 GiB in a 32-bit program, whose address space holds the
// program too.
uint64_t budget_default_for(int64_t ram_mib, unsigned pointer_bytes);
// The default of this machine and program.
uint64_t budget_default();
// The limit that packages opened from now on get; 0 restores the default,
// which the environment variable VT_TEST_BUDGET_MIB may lower (for tests).
void budget_set_limit(uint64_t bytes);
uint64_t budget_limit();
// A fresh budget with the current limit.
Budget budget_new();

// Counts bytes when they fit under the limit; false (nothing counted) when
// they do not. A null budget takes everything.
bool budget_take(Budget* budget, uint64_t bytes);
// Gives back bytes counted before.
void budget_give(Budget* budget, uint64_t bytes);
// Counts bytes in place of the *counted counted before, when they fit
// beside the rest; false (nothing changed) when they do not.
bool budget_resize(Budget* budget, uint64_t* counted, uint64_t bytes);

// Bytes held against a budget for a while: taken, then either kept (they
// stay counted with what they paid for) or released (given back once, however
// often release is called).
struct BudgetCharge {
    Budget* budget;  // null: takes everything, as a null budget does
    uint64_t bytes;  // held now
};

inline BudgetCharge budget_charge(Budget* budget) { return BudgetCharge{budget, 0}; }
// Takes bytes into the charge; false (nothing more held) when they do not
// fit. Bytes taken again add to what the charge holds.
bool budget_charge_take(BudgetCharge* charge, uint64_t bytes);
// Leaves the held bytes counted; the charge holds nothing after.
void budget_charge_keep(BudgetCharge* charge);
// Leaves bytes of the held counted (at most all of them); the charge holds
// the rest, for a step that needs them only while it runs.
void budget_charge_keep_part(BudgetCharge* charge, uint64_t bytes);
// Gives back the held bytes; the charge holds nothing after.
void budget_charge_release(BudgetCharge* charge);
// Bytes that still fit; the largest value for a null budget.
uint64_t budget_room(const Budget* budget);

// What the GL driver holds for a texture of w x h texels: four bytes a
// texel in rows of whole 64-byte lines, a multiple of four rows, and with a
// mipmap chain uploaded level by level, the first level again and the whole
// chain.
uint64_t budget_texture_bytes(uint64_t width, uint64_t height, bool mipmapped);
// What the GL driver holds for a pixel buffer of n bytes.
uint64_t budget_pixel_buffer_bytes(uint64_t bytes);
// What the GL driver holds for a texture name before any image.
uint64_t budget_texture_name_bytes();
// The CPU chain that makes the mipmap levels of a w x h image, while it runs.
uint64_t budget_mipmap_work_bytes(uint64_t width, uint64_t height, uint64_t components);
// The wireframe line list that drawing a mesh of n indices may build.
uint64_t budget_line_list_bytes(uint64_t index_count);
// A linked GL program whose shader texts come to text_bytes.
uint64_t budget_program_bytes(uint64_t text_bytes);
// What the allocator spends on a block of n bytes.
uint64_t budget_block_bytes(uint64_t n);
// What one generated image (a Layer's or a ProceduralTexture's 256 x 256
// RGB pixels) counts for.
uint64_t budget_generated_image_bytes();
