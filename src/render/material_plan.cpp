// Materials on both paths: the one- or two-pass plan made at load and the
// texture resolution (with the Effect2D refresh) before a draw.
#include <cstdlib>
#include <cstring>

#include "content/effect2d.h"
#include "render/material.h"
#include "render/render.h"

namespace {

// Byte copy of a Material for one pass; multipass is cleared so the copy never refers to the
// original's plan and std::free alone releases it.
Material* copy_material(const Material* m) {
    Material* copy = static_cast<Material*>(std::malloc(sizeof(Material)));
    if (!copy) return nullptr;
    std::memcpy(copy, m, sizeof(Material));
    copy->multipass = nullptr;
    return copy;
}

// Frees every pass copy and nulls its slot, so a later call frees nothing twice; pass_count is
// left to the caller.
void free_copies(Multipass* plan) {
    for (Material*& pass : plan->pass) {
        std::free(pass);
        pass = nullptr;
    }
}

}  // namespace

void material_resolve_textures(const Material* material, Demo* demo, uint32_t time, uint8_t use_pbo,
                               ResolvedTextures* out) {
    if (!out) return;
    // Zeroed first, so any slot not resolved reads texture 0 and not a cubemap.
    std::memset(out, 0, sizeof(*out));
    if (!material || !demo) return;
    const uint32_t slots[3] = {material->texture1, material->texture2, material->texture3};
    for (int i = 0; i < 3; ++i) {
        // A zero slot ends the walk: with texture1 5, texture2 0 and texture3 7, only slot 0 is
        // resolved.
        if (slots[i] == 0) return;
        const VTTexture* vt = pool_item<VTTexture>(slots[i], demo->vttextures);
        // A handle with no VTTexture leaves its slot zero, but later slots are still resolved.
        if (!vt) continue;
        uint32_t id = static_cast<uint32_t>(vt->id) & 0xFFFFu;
        switch (vt->type) {
            case VTTEX_PROCEDURAL: {
                const ProceduralTexture* t = pool_item<ProceduralTexture>(id, demo->procedural_textures);
                out->name[i] = t ? t->texture : 0;
                break;
            }
            case VTTEX_BITMAP: {
                const Bitmap* b = pool_item<Bitmap>(id, demo->bitmaps);
                out->name[i] = b ? b->texture : 0;
                break;
            }
            case VTTEX_EFFECT2D: {
                Effect2D* e = pool_item<Effect2D>(id, demo->effect2ds);
                if (!e) break;
                // The warm-up frame samples the image as it is.
                if (e->last_time != time && !(render_state.flags & RENDER_WARM_UP)) {
                    effect2d_update(id, demo->effect2ds, demo->variables, time, use_pbo);
                    e->last_time = time;
                }
                out->name[i] = e->texture;
                break;
            }
            // Any other type counts as a cubemap, and cube is set even when no Cubemap is found.
            default: {
                const Cubemap* c = pool_item<Cubemap>(id, demo->cubemaps);
                out->name[i] = c ? c->texture : 0;
                out->cube[i] = 1;
                break;
            }
        }
    }
}

void material_ensure_multipass(Material* material) {
    if (!material || material->multipass) return;
    // A zeroed plan (single 0, pass_count 0), made only once; on allocation failure multipass
    // stays null.
    Multipass* plan = static_cast<Multipass*>(std::calloc(1, sizeof(Multipass)));
    material->multipass = plan;
}

void material_set_single_pass(Material* material) {
    if (!material) return;
    material_ensure_multipass(material);
    Multipass* plan = material->multipass;
    if (!plan) return;
    plan->single = 1;
    plan->pass_count = 0;
    free_copies(plan);
}

void material_free_multipass(Material* material) {
    if (!material || !material->multipass) return;
    free_copies(material->multipass);
    std::free(material->multipass);
    material->multipass = nullptr;
}

void material_setup_multipass(Material* material, const GlCaps* caps) {
    if (!material) return;
    GlCaps none = {};
    if (!caps) caps = &none;
    material_ensure_multipass(material);
    Multipass* plan = material->multipass;
    if (!plan) return;  // no plan reads as one pass
    // One pass with more than two texture units and either combiner, or with no third texture.
    // Example: two units and texture3 set give two passes; null caps give one pass only without
    // texture3.
    bool one_pass = (caps->texture_units > 2 && (caps->nv_combine4 || caps->ati_combine3)) || material->texture3 == 0;
    if (one_pass) {
        material_set_single_pass(material);
        return;
    }
    free_copies(plan);
    Material* first = copy_material(material);
    Material* second = copy_material(material);
    // Either copy failing frees both and falls back to one pass.
    if (!first || !second) {
        std::free(first);
        std::free(second);
        material_set_single_pass(material);
        return;
    }
    // The first pass draws slots 1 and 2 with the material's own blend.
    first->texture3 = 0;

    // The second pass blends the third texture additively from slot 0, with its own generation
    // mode, rotation and wrap.
    second->blend_function = BLEND_ADDITIVE;
    second->texture1 = material->texture3;
    second->cgenmode[0] = material->cgenmode[2];
    second->rotation[0] = material->rotation[2];
    second->wrapmode[0] = material->wrapmode[2];
    second->function[0] = COMBINE1_MODULATE;
    second->texture2 = 0;
    second->texture3 = 0;

    plan->single = 0;
    plan->pass_count = 2;
    plan->pass[0] = first;
    plan->pass[1] = second;
}
