// The Material reader: property children, counted references, the
// description's own shader texts and uniforms; then the build for the chosen
// renderer (pass plan, or a generated, shared or compiled GLSL program).
#include <cstdlib>
#include <cstring>

#include "database/budget.h"
#include "database/loader/loader_internal.h"
#include "database/loader/loader_util.h"
#include "render/glsl.h"
#include "render/material.h"
#include "runtime/base/log.h"

namespace {

// A required attribute of a present child; a missing one is logged and
// reads as absent (zero).
const char* required(const Material* m, const XmlNode* child, const char* attribute) {
    // loader_attr gives null for an absent attribute; this only logs it, and callers such as
    // required_int still go on to read the attribute themselves.
    const char* value = loader_attr(child, attribute);
    if (!value) log_printf("Material %s: \"%s\" without \"%s\".", m->name, child->name, attribute);
    return value;
}

// Logs a missing attribute exactly as required does, then reads it as an integer regardless, so
// the log line is the only trace that the attribute was absent.
int32_t required_int(const Material* m, const XmlNode* child, const char* attribute) {
    required(m, child, attribute);
    return loader_attr_int(child, attribute);
}

// An animated property: a float only when "type" is exactly "static",
// otherwise a Variable slot. A missing "type" reads as a float.
void read_animated(const Material* m, const XmlNode* child, AnimValue* field, uint8_t* dynamic, HandlePool* variables) {
    // Both attributes are checked up front, so each missing one gets its own log line even though
    // only "type" decides the branch.
    const char* type = required(m, child, "type");
    required(m, child, "value");
    // Any other type text takes the else branch and stores "value" as a Variable handle; the
    // dynamic flag records which of the two forms the AnimValue now holds.
    if (!type || std::strcmp(type, "static") == 0) {
        *dynamic = 0;
        field->f = loader_attr_float(child, "value");
    } else {
        *dynamic = 1;
        loader_store_variable(field, loader_attr_int(child, "value"), variables);
    }
}

// A texture slot must name a VTTexture loaded before this Material; its
// target is counted. A slot that names none becomes 0.
uint32_t read_texture_slot(const Material* m, const XmlNode* child, Demo* demo) {
    // Slot 0 means no texture and returns before any lookup, so it is neither checked nor counted.
    uint32_t slot = static_cast<uint32_t>(required_int(m, child, "value"));
    if (slot == 0) return 0;
    const VTTexture* vt = pool_item<VTTexture>(slot, demo->vttextures);
    if (!vt) {
        log_printf("Material %s: %s names no loaded VTTexture (%d), set to 0.", m->name, child->name,
                   static_cast<int32_t>(slot));
        return 0;
    }
    // Only the low 16 bits of the VTTexture's id index its target pool; an id of 0x00010005 counts
    // entry 5.
    int32_t id = vt->id & 0xFFFF;
    // The type picks the pool that takes the reference; an unlisted type counts nothing, yet the
    // slot is still returned and kept.
    switch (vt->type) {
        case VTTEX_PROCEDURAL: loader_count_ref(demo->procedural_textures, id); break;
        case VTTEX_BITMAP: loader_count_ref(demo->bitmaps, id); break;
        case VTTEX_EFFECT2D: loader_count_ref(demo->effect2ds, id); break;
        case VTTEX_CUBEMAP: loader_count_ref(demo->cubemaps, id); break;
        default: break;
    }
    return slot;
}

// The holder is a one-element array of char*. The text is freed through it, then the array itself,
// and the caller's pointer is cleared so a second call does nothing.
void free_text(char*** holder) {
    if (*holder) std::free(**holder);
    std::free(*holder);
    *holder = nullptr;
}

// A new holder with a copy of text (empty when there is none), "&lt;" and
// "&gt;" unescaped. The old holder, if any, is released.
void set_text(char*** holder, uint32_t* length, const char* text) {
    // On either allocation failure the holder stays null and the length 0; loader_parse_material
    // tries set_text again for a null holder when enable_glsl is set.
    free_text(holder);
    *length = 0;
    char** h = static_cast<char**>(std::malloc(sizeof(char*)));
    if (!h) return;
    size_t n = text ? std::strlen(text) : 0;
    char* copy = static_cast<char*>(std::malloc(n + 1));
    if (!copy) {
        std::free(h);
        return;
    }
    if (n) std::memcpy(copy, text, n);
    copy[n] = 0;
    // The length is measured after unescaping, so "a&lt;b", 6 bytes in the description, is stored
    // with length 3.
    xml_unescape(copy);
    *h = copy;
    *holder = h;
    *length = static_cast<uint32_t>(std::strlen(copy));
}

void read_uniforms(const Material* m, const XmlNode* child, GlslProgram* custom, HandlePool* variables) {
    int missing = 0;
    // Slots are named u1 to u24; the 4-byte name buffer fits "u", at most two digits and the
    // terminator.
    for (int i = 0; i < 24; ++i) {
        char name[4] = {'u', 0, 0, 0};
        // Trace: i = 0 gives "u1"; i = 9 gives i + 1 = 10, so tens '1' and units '0' make "u10"; i
        // = 23 gives "u24".
        if (i + 1 < 10) {
            name[1] = static_cast<char>('0' + i + 1);
        } else {
            name[1] = static_cast<char>('0' + (i + 1) / 10);
            name[2] = static_cast<char>('0' + (i + 1) % 10);
        }
        // A missing slot only adds to the summary log; it is still read, stored and counted as a
        // Variable reference like a present one.
        if (!loader_has_attr(child, name)) ++missing;
        int32_t slot = loader_attr_int(child, name);
        custom->uniform_variables[i] = slot;
        loader_count_ref(variables, slot);
    }
    if (missing) log_printf("Material %s: \"glsl_uniforms\" lacks %d of its 24 slots.", m->name, missing);
}

// Each child is matched against the known names in turn and handled by the first match only; a
// child with an unknown name changes nothing.
void apply_child(Material* m, const XmlNode* child, Demo* demo) {
    struct Switch {
        const char* name;
        uint8_t* field;
    };
    // These five switches all read "value" and truncate it to a byte.
    const Switch switches[5] = {{"backface_culling", &m->backface_culling},
                                {"depth_test", &m->depth_test},
                                {"normalization", &m->normalization},
                                {"wireframe", &m->wireframe},
                                {"blend_function", &m->blend_function}};
    for (const Switch& s : switches)
        if (loader_name_is(child, s.name)) {
            *s.field = static_cast<uint8_t>(required_int(m, child, "value"));
            return;
        }

    struct Animated {
        const char* name;
        AnimValue* field;
        uint8_t* dynamic;
    };
    // The colour channels and the line width can each be static or bound to a Variable.
    const Animated colour[5] = {{"red", &m->red, &m->red_dynamic},
                                {"green", &m->green, &m->green_dynamic},
                                {"blue", &m->blue, &m->blue_dynamic},
                                {"alpha", &m->alpha, &m->alpha_dynamic},
                                {"linewidth", &m->linewidth, &m->linewidth_dynamic}};
    for (const Animated& a : colour)
        if (loader_name_is(child, a.name)) {
            read_animated(m, child, a.field, a.dynamic, demo->variables);
            return;
        }

    // Both light slots share one reader; the chosen field is counted as a reference into the Light
    // pool.
    if (loader_name_is(child, "light1") || loader_name_is(child, "light2")) {
        uint32_t* field = loader_name_is(child, "light1") ? &m->light1 : &m->light2;
        *field = static_cast<uint32_t>(required_int(m, child, "value"));
        loader_count_ref(demo->lights, static_cast<int32_t>(*field));
        return;
    }

    // Besides its slot, a texture child carries four per-unit settings, stored at the same index k
    // in the wrapmode, cgenmode, rotation and function arrays.
    static const char* const textures[3] = {"texture1", "texture2", "texture3"};
    uint32_t* texture_fields[3] = {&m->texture1, &m->texture2, &m->texture3};
    for (int k = 0; k < 3; ++k)
        if (loader_name_is(child, textures[k])) {
            *texture_fields[k] = read_texture_slot(m, child, demo);
            m->wrapmode[k] = static_cast<uint8_t>(required_int(m, child, "wrapmode"));
            m->cgenmode[k] = static_cast<uint8_t>(required_int(m, child, "cgenmode"));
            m->rotation[k] = static_cast<uint8_t>(required_int(m, child, "rotation"));
            m->function[k] = static_cast<uint8_t>(required_int(m, child, "function"));
            return;
        }

    if (loader_name_is(child, "fogtype")) {
        m->fogtype = static_cast<uint8_t>(required_int(m, child, "value"));
    } else if (loader_name_is(child, "fogstart")) {
        read_animated(m, child, &m->fogstart, &m->fogstart_dynamic, demo->variables);
    } else if (loader_name_is(child, "fogend")) {
        read_animated(m, child, &m->fogend, &m->fogend_dynamic, demo->variables);
    } else if (loader_name_is(child, "fogcolor")) {
        m->fogcolor = static_cast<uint32_t>(required_int(m, child, "value"));
        // The fog colour is a Light handle. It is counted in the Light pool, and
        // check_generator_lights checks it as a Light.
        loader_count_ref(demo->lights, static_cast<int32_t>(m->fogcolor));
    } else if (loader_name_is(child, "enable_glsl")) {
        m->enable_glsl = static_cast<uint8_t>(required_int(m, child, "value"));
    } else if (loader_name_is(child, "glsl_uniforms")) {
        read_uniforms(m, child, &m->custom, demo->variables);
    } else if (loader_name_is(child, "vertex_shader")) {
        // Clearing the shader handle marks that no compiled shader belongs to the new text yet.
        set_text(&m->custom.vertex_text, &m->custom.vertex_length, child->text);
        m->custom.vertex_shader = 0;
    } else if (loader_name_is(child, "fragment_shader")) {
        set_text(&m->custom.fragment_text, &m->custom.fragment_length, child->text);
        m->custom.fragment_shader = 0;
    }
}

// The shader generator reads the Lights it names: each must be loaded
// already; one that is not becomes 0.
void check_generator_lights(Material* m, const HandlePool* lights) {
    struct Ref {
        const char* name;
        uint32_t* field;
    };
    // Only these three Light handles are checked; a handle of 0 means none and is left alone.
    const Ref refs[3] = {{"light1", &m->light1}, {"light2", &m->light2}, {"fogcolor", &m->fogcolor}};
    for (const Ref& r : refs)
        if (*r.field && !pool_item<Light>(*r.field, lights)) {
            log_printf("Material %s: %s names no loaded Light (%d), set to 0.", m->name, r.name,
                       static_cast<int32_t>(*r.field));
            *r.field = 0;
        }
}

uint64_t program_cost(const GlslProgram* p) {
    // The two 32-bit lengths are summed in 64 bits, so the total cannot wrap before the budget
    // sizes the program.
    return budget_program_bytes(static_cast<uint64_t>(p->vertex_length) + p->fragment_length);
}

// A generated program's record and texts, held whether it is compiled or
// drawn as another material's; one that does not fit is dropped.
bool take_generated(DemoLoad* load, Material* m) {
    GlslProgram* p = m->generated;
    if (!p) return false;
    // The charge covers the program record, the two one-element text holders and both texts with
    // their terminators; lengths 100 and 200 charge blocks of 101 and 201 bytes.
    const uint64_t bytes = budget_block_bytes(sizeof(GlslProgram)) + 2 * budget_block_bytes(sizeof(char*)) +
                           budget_block_bytes(p->vertex_length + 1ull) + budget_block_bytes(p->fragment_length + 1ull);
    if (budget_take(load->budget, bytes)) return true;
    // A program that does not fit is freed with its record and cleared from the material, so the
    // later steps see no generated program.
    glsl_free_program(p);
    std::free(p);
    m->generated = nullptr;
    loader_log_over_budget("Material", m->name);
    return false;
}

// A program within the budget: its texts and what the driver holds for it.
// One over the budget is not compiled, and draws nothing.
bool take_program(DemoLoad* load, const Material* m, const GlslProgram* p) {
    // Unlike take_generated, a refusal frees nothing here: the texts stay, and only the compile is
    // skipped.
    if (budget_take(load->budget, program_cost(p))) return true;
    loader_log_over_budget("Material", m->name);
    return false;
}

}  // namespace

// With build_for_renderer set, exactly one path is built: the pass plan, the custom program or the
// generated one. Otherwise the pass plan and the generated program are both prepared, and programs
// are compiled only under use_glsl.
void loader_parse_material(DemoLoad* load, uint8_t use_glsl, uint8_t build_for_renderer, const GlCaps* caps) {
    if (!load || !load->demo || !load->node) return;
    const XmlNode* node = load->node;
    Demo* demo = load->demo;
    // The record is charged before a pool slot is taken, so no slot is used for a Material the
    // budget cannot hold.
    if (!loader_take_record(load->budget, sizeof(Material), 0, "Material", loader_attr(node, "name"),
                            sizeof(Material::name)))
        return;
    Material* m = pool_item<Material>(pool_add(demo->materials), demo->materials);
    if (!m) {
        // The charge is handed back when the pool has no free slot, which leaves the budget as it
        // was.
        budget_give(load->budget, budget_block_bytes(sizeof(Material)));
        log_printf("Material: no free slot, node skipped.");
        return;
    }
    // Zeroing first makes every property no child names read as 0, and both text holders start
    // null.
    std::memset(m, 0, sizeof(*m));
    loader_copy_name(m->name, sizeof(m->name), loader_attr(node, "name"));
    for (const XmlNode* child = node->first_child; child; child = child->next) apply_child(m, child, demo);
    // These are set after the children are read, so the build below starts with no linked program,
    // no log and no sharing.
    m->custom.program = 0;
    m->custom.info_log[0] = 0;
    m->custom.shared_from = 0;
    // Shaders of the description's own are compiled from texts, never from
    // null holders.
    if (m->enable_glsl) {
        if (!m->custom.vertex_text) set_text(&m->custom.vertex_text, &m->custom.vertex_length, nullptr);
        if (!m->custom.fragment_text) set_text(&m->custom.fragment_text, &m->custom.fragment_length, nullptr);
    }

    if (build_for_renderer) {
        if (!use_glsl) {
            material_setup_multipass(m, caps);
        } else if (m->enable_glsl) {
            // A custom program over the budget is not compiled, but the material is still kept.
            if (take_program(load, m, &m->custom)) glsl_compile(m, GLSL_CUSTOM);
        } else {
            // Lights are checked before generation, so the generator only reads Light handles that
            // are loaded or 0.
            check_generator_lights(m, demo->lights);
            glsl_generate(m, demo->lights, demo->vttextures);
            // Without a generated program there is nothing to share or compile, so the material
            // ends here.
            if (!take_generated(load, m)) return;
            // A nonzero result is kept as shared_from, and both the budget charge and the compile
            // are skipped for this material.
            uint16_t shared = glsl_find_shared(demo->materials, m);
            m->generated->shared_from = shared;
            if (shared == 0 && take_program(load, m, m->generated)) glsl_compile(m, GLSL_GENERATED);
        }
        return;
    }
    // The same light check and generation run as above. The custom program is compiled after the
    // generated one, and each is charged separately.
    check_generator_lights(m, demo->lights);
    material_setup_multipass(m, caps);
    glsl_generate(m, demo->lights, demo->vttextures);
    take_generated(load, m);
    if (use_glsl) {
        if (m->generated && take_program(load, m, m->generated)) glsl_compile(m, GLSL_GENERATED);
        if (m->enable_glsl && take_program(load, m, &m->custom)) glsl_compile(m, GLSL_CUSTOM);
    }
}
