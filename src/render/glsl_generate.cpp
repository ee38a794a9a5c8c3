// The GLSL generator: vertex and fragment texts that reproduce a Material's
// fixed-function settings per pixel. Static values become "%f" literals,
// animated values the float uniforms u1..u24 with their Variable slots kept.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "database/xml.h"
#include "render/glsl.h"
#include "render/material.h"
#include "runtime/base/sys.h"

// Index i holds the name u(i+1); next_name and value read index n - 1, so a counter of 1 gives
// "u1".
const char* const glsl_uniform_names[24] = {"u1",  "u2",  "u3",  "u4",  "u5",  "u6",  "u7",  "u8",
                                            "u9",  "u10", "u11", "u12", "u13", "u14", "u15", "u16",
                                            "u17", "u18", "u19", "u20", "u21", "u22", "u23", "u24"};

namespace {

// One text being written, and the uniform counter of its current run.
struct GenText {
    // A growing buffer; xml_buffer_printf enlarges it and updates capacity and the caller's length
    // through the pointer.
    char* text;
    uint32_t capacity;
    uint32_t* length;
    int n;           // next name: u<n>
    int32_t* slots;  // uniform_variables, or null while declaring
};

// The piece goes through "%s", so a '%' inside it is written as it is.
void put(GenText* g, const char* piece) { xml_buffer_printf(&g->text, &g->capacity, g->length, "%s", piece); }

// Sets the caller's length to zero for the new text; a failed allocation leaves text null and
// capacity 0.
void start_text(GenText* g, uint32_t* length) {
    g->text = static_cast<char*>(std::malloc(256));
    if (g->text) g->text[0] = 0;
    g->capacity = g->text ? 256 : 0;
    g->length = length;
    *length = 0;
}

// The index is clamped to 0..23, so a counter of 30 still gives "u24" and a counter below 1 gives
// "u1".
const char* next_name(GenText* g) {
    int index = g->n - 1;
    if (index < 0) index = 0;
    if (index > 23) index = 23;
    return glsl_uniform_names[index];
}

// A declaration of the next name when the value is animated.
void declare(GenText* g, bool dynamic) {
    // A static value declares nothing and does not move the counter, so names are handed out in
    // order to animated components only.
    if (!dynamic) return;
    xml_buffer_printf(&g->text, &g->capacity, g->length, "uniform float %s;\n", next_name(g));
    ++g->n;
}

// One component: the next name (its slot recorded) or the literal.
void value(GenText* g, AnimValue v, bool dynamic, const char* ending) {
    // A slot is recorded only while the slots array is set and the name is u1..u24. A literal is
    // printed with %f, so 0.5 is written as "0.500000".
    if (dynamic) {
        int index = g->n - 1;
        if (g->slots && index >= 0 && index < 24) g->slots[index] = v.slot;
        xml_buffer_printf(&g->text, &g->capacity, g->length, "%s%s", next_name(g), ending);
        ++g->n;
    } else {
        xml_buffer_printf(&g->text, &g->capacity, g->length, "%f%s", static_cast<double>(v.f), ending);
    }
}

// Bit i of the mask marks values[i] as animated: bits 0 to 2 are ambient and bits 3 to 5 are
// diffuse. A mask of 0x8 makes only diffuse red animated.
bool light_dynamic(const Light* light, int i) { return ((light->dynamic_mask >> i) & 1) != 0; }

// Ambient (first 0) or diffuse (first 3) r, g, b of a Light.
void light_rgb(GenText* g, const Light* light, int first, const char* last_ending) {
    value(g, light->values[first], light_dynamic(light, first), ", ");
    value(g, light->values[first + 1], light_dynamic(light, first + 1), ", ");
    value(g, light->values[first + 2], light_dynamic(light, first + 2), last_ending);
}

// Walks the same six values, in the same order, that write_vertex_light later emits, so both runs
// advance the counter identically.
void declare_light(GenText* g, const Light* light) {
    for (int i = 0; i < 6; ++i) declare(g, light_dynamic(light, i));
}

// The settings the two texts are written from.
struct GenInput {
    const Material* m;
    const Light* light1;
    const Light* light2;
    const Light* fog_light;  // only when fog is on
    // Set whenever fogtype is not FOG_OFF.
    bool fog;
    // Whether texture slot k names a texture.
    bool set[3];
    // Whether slot k is sampled as a cube map, with vec3 coordinates and samplerCube.
    bool cube[3];
};

// Only the value 1 counts as animated; any other byte is static.
bool material_flag(uint8_t flag) { return flag == 1; }

// Red, green, blue and alpha, in the order the body writes them for the colour.
void declare_colour(GenText* g, const Material* m) {
    declare(g, material_flag(m->red_dynamic));
    declare(g, material_flag(m->green_dynamic));
    declare(g, material_flag(m->blue_dynamic));
    declare(g, material_flag(m->alpha_dynamic));
}

// k is the suffix '1' or '2'. The light direction goes from the eye-space vertex to Viewmatrix *
// LightPosition, and f is its dot product with the normal, clamped at 0.
void write_vertex_light(GenText* g, const Light* light, char k) {
    char line[96];
    std::snprintf(line, sizeof line, "  vec3 ambient%c = vec3(", k);
    put(g, line);
    light_rgb(g, light, 0, ");\n");
    std::snprintf(line, sizeof line, "  vec3 diffuse%c = vec3(", k);
    put(g, line);
    light_rgb(g, light, 3, ");\n");
    if (k == '1') {
        put(g,
            "  vec3 ul1 = vec3(normalize(Viewmatrix * LightPosition1 - mp));\n  float f1 = max(dot(n, ul1), 0.0);\n");
    } else {
        put(g,
            "  vec3 ul2 = vec3(normalize(Viewmatrix * LightPosition2 - mp));\n  float f2 = max(dot(n, ul2), 0.0);\n");
    }
}

// s is the 1-based varying suffix. Sphere mapping with rotation runs rr through TextureMatrix
// entries; without rotation it uses r / m + 0.5. Reflection fills a vec3 from TextureMatrix; no
// generation copies the attribute; any other mode writes nothing.
void write_texcoord(GenText* g, const Material* m, int k) {
    char line[512];
    int s = k + 1;
    uint8_t mode = m->cgenmode[k];
    if (mode == TEXGEN_SPHERE && m->rotation[k]) {
        std::snprintf(line, sizeof line,
                      "  TexCoordOut%d.s = TextureMatrix[0][0] * rr.x + TextureMatrix[0][1] * rr.y + 0.5;\n"
                      "  TexCoordOut%d.t = TextureMatrix[1][0] * rr.x + TextureMatrix[1][1] * rr.y + 0.5;\n",
                      s, s);
    } else if (mode == TEXGEN_SPHERE) {
        std::snprintf(line, sizeof line, "  TexCoordOut%d.s = r.x / m + 0.5;\n  TexCoordOut%d.t = r.y / m + 0.5;\n", s,
                      s);
    } else if (mode == TEXGEN_REFLECTION) {
        std::snprintf(line, sizeof line,
                      "  TexCoordOut%d.x = TextureMatrix[0][0] * r.x + TextureMatrix[0][1] * r.y + "
                      "TextureMatrix[0][2] * r.z;\n"
                      "  TexCoordOut%d.y = TextureMatrix[1][0] * r.x + TextureMatrix[1][1] * r.y + "
                      "TextureMatrix[1][2] * r.z;\n"
                      "  TexCoordOut%d.z = TextureMatrix[2][0] * r.x + TextureMatrix[2][1] * r.y + "
                      "TextureMatrix[2][2] * r.z;\n",
                      s, s, s);
    } else if (mode == TEXGEN_NONE) {
        std::snprintf(line, sizeof line, "  TexCoordOut%d = TexCoordIn%d;\n", s, s);
    } else {
        return;
    }
    put(g, line);
}

// The first loop looks only at set slots and decides which shared values (n, r, m, rr) and which
// TextureMatrix uniform the text needs.
void write_vertex(GenText* g, const GenInput* in, uint32_t* length, int32_t* slots) {
    const Material* m = in->m;
    bool lit = in->light1 || in->light2;
    bool any_gen = false, any_sphere = false, any_sphere_rot = false, any_matrix = false;
    for (int k = 0; k < 3; ++k) {
        if (!in->set[k]) continue;
        uint8_t mode = m->cgenmode[k];
        if (mode != TEXGEN_NONE) any_gen = true;
        if (mode == TEXGEN_SPHERE) any_sphere = true;
        if (mode == TEXGEN_SPHERE && m->rotation[k]) any_sphere_rot = true;
        // Rotation or reflection on any slot needs TextureMatrix.
        if (m->rotation[k] || mode == TEXGEN_REFLECTION) any_matrix = true;
    }

    start_text(g, length);
    put(g,
        "attribute vec4 Position;\nuniform mat4 Projection;\nuniform mat4 Modelview;\nattribute vec3 Normal;\n"
        "uniform mat3 NormalMatrix;\n");
    // Only the lighting code reads Viewmatrix.
    if (lit) put(g, "uniform mat4 Viewmatrix;\n");
    for (int k = 0; k < 3; ++k) {
        if (!in->set[k]) continue;
        char line[64];
        // The vertex side picks vec3 by reflection mode; the fragment side picks it by the cube
        // flag.
        std::snprintf(line, sizeof line, "varying %s TexCoordOut%d;\n",
                      m->cgenmode[k] == TEXGEN_REFLECTION ? "vec3" : "vec2", k + 1);
        put(g, line);
        // An input attribute exists only for slots without coordinate generation.
        if (m->cgenmode[k] == TEXGEN_NONE) {
            std::snprintf(line, sizeof line, "attribute vec2 TexCoordIn%d;\n", k + 1);
            put(g, line);
        }
    }
    if (any_matrix) put(g, "uniform mat4 TextureMatrix;\n");
    put(g, "varying vec4 Color;\n");

    // Declarations.
    g->n = 1;
    // First run: declarations only, with no slots recorded, starting from u1.
    g->slots = nullptr;
    declare_colour(g, m);
    if (in->light1) {
        put(g, "uniform vec4 LightPosition1;\n");
        declare_light(g, in->light1);
    }
    if (in->light2) {
        put(g, "uniform vec4 LightPosition2;\n");
        declare_light(g, in->light2);
    }

    // Body: the same order again, recording the slots.
    g->n = 1;
    // Second run: the counter restarts at 1 and walks the same order (colour, light1, light2), so
    // each value gets the name declared for it, and its slot is stored. With animated red and
    // light1 ambient green, u1 is red and u2 is that green, and uniform_variables[0] and [1] hold
    // their slots.
    g->slots = slots;
    put(g, "void main(void)\n{\n");
    put(g, "  vec4 mp = Modelview * Position;\n");
    // The normal is needed only for lighting or coordinate generation.
    if (any_gen || lit) {
        put(g, m->normalization ? "  vec3 n = normalize(NormalMatrix * Normal);\n"
                                : "  vec3 n = NormalMatrix * Normal;\n");
    }
    // With lights, the material colour becomes basecolor and Color is computed below; without
    // lights, it is Color directly.
    put(g, lit ? "  vec4 basecolor = vec4(" : "  Color = vec4(");
    value(g, m->red, material_flag(m->red_dynamic), ", ");
    value(g, m->green, material_flag(m->green_dynamic), ", ");
    value(g, m->blue, material_flag(m->blue_dynamic), ", ");
    value(g, m->alpha, material_flag(m->alpha_dynamic), ");\n");
    if (in->light1) write_vertex_light(g, in->light1, '1');
    if (in->light2) write_vertex_light(g, in->light2, '2');
    // Both lights' contributions are summed and each channel is capped at 1; alpha stays
    // basecolor's. basecolor.x 1 with f1 1, diffuse1 0.8 and ambient1 0.2 already reaches 1.0.
    if (in->light1 && in->light2) {
        put(g,
            "  vec3 Color1 = vec3(basecolor.x * (f1 * diffuse1.x + ambient1.x), basecolor.y * (f1 * diffuse1.y + "
            "ambient1.y), basecolor.z * (f1 * diffuse1.z + ambient1.z));\n"
            "  vec3 Color2 = vec3(basecolor.x * (f2 * diffuse2.x + ambient2.x), basecolor.y * (f2 * diffuse2.y + "
            "ambient2.y), basecolor.z * (f2 * diffuse2.z + ambient2.z));\n"
            "  Color = vec4(min(Color1.x + Color2.x, 1.0), min(Color1.y + Color2.y, 1.0), min(Color1.z + Color2.z, "
            "1.0), basecolor.w);\n");
    } else if (in->light1) {
        put(g,
            "  Color = vec4(min(basecolor.x * (f1 * diffuse1.x + ambient1.x), 1.0), min(basecolor.y * (f1 * "
            "diffuse1.y + ambient1.y), 1.0), min(basecolor.z * (f1 * diffuse1.z + ambient1.z), 1.0), basecolor.w);\n");
    } else if (in->light2) {
        put(g,
            "  Color = vec4(min(basecolor.x * (f2 * diffuse2.x + ambient2.x), 1.0), min(basecolor.y * (f2 * "
            "diffuse2.y + ambient2.y), 1.0), min(basecolor.z * (f2 * diffuse2.z + ambient2.z), 1.0), basecolor.w);\n");
    }
    // ue is the direction from the eye to the vertex, and r is its reflection about n.
    if (any_gen) put(g, "  vec3 ue = normalize(vec3(mp));\n  vec3 r = reflect(ue, n);\n");
    // Sphere-map divisor. For r = (0, 0, 1), m = 4 and the coordinates become 0.5, 0.5.
    if (any_sphere) put(g, "  float rz = r.z + 1.0;\n  float m = 2.0 * sqrt(r.x * r.x + r.y * r.y + rz * rz);\n");
    if (any_sphere_rot) put(g, "  vec2 rr;\n  rr.x = r.x / m;\n  rr.y = r.y / m;\n");
    // Nested, so slot 2 is written only with slot 1, and slot 3 only with slots 1 and 2, as the
    // fragment's combine chain expects.
    if (in->set[0]) {
        write_texcoord(g, m, 0);
        if (in->set[1]) {
            write_texcoord(g, m, 1);
            if (in->set[2]) write_texcoord(g, m, 2);
        }
    }
    put(g, "  gl_Position = Projection * mp;\n");
    put(g, "}");
}

const char* lookup_of(const GenInput* in, int k) { return in->cube[k] ? "textureCube" : "texture2D"; }

// The fragment counter starts at first_name, continuing the vertex's, so both texts' slots share
// one uniform_variables array without overlap.
void write_fragment(GenText* g, const GenInput* in, uint32_t* length, int32_t* slots, int first_name) {
    const Material* m = in->m;
    char line[256];
    start_text(g, length);
    for (int k = 0; k < 3; ++k) {
        if (!in->set[k]) continue;
        // The sampler is named Texture<k> from 0, while the varying counts from 1.
        std::snprintf(line, sizeof line, "varying %s TexCoordOut%d;\nuniform %s Texture%d;\n",
                      in->cube[k] ? "vec3" : "vec2", k + 1, in->cube[k] ? "samplerCube" : "sampler2D", k);
        put(g, line);
    }
    put(g, "varying vec4 Color;\n");

    bool fog_start_dyn = material_flag(m->fogstart_dynamic);
    bool fog_end_dyn = material_flag(m->fogend_dynamic);
    g->n = first_name;
    g->slots = nullptr;
    if (in->fog) {
        if (in->fog_light) {
            // Only the fog light's diffuse values 3 to 5 are declared, matching light_rgb(…, 3)
            // below.
            for (int i = 3; i < 6; ++i) declare(g, light_dynamic(in->fog_light, i));
        }
        declare(g, fog_start_dyn);
        declare(g, fog_end_dyn);
    }

    // Same two-run rule as the vertex text.
    g->n = first_name;
    g->slots = slots;
    put(g, "void main(void)\n{\n");
    if (in->fog) {
        if (in->fog_light) {
            put(g, "  vec4 fogcolor = vec4(");
            light_rgb(g, in->fog_light, 3, ", 1.0);\n");
        } else {
            // White fog when no fog light is named.
            put(g, "  vec4 fogcolor = vec4(1.0, 1.0, 1.0, 1.0);\n");
        }
        put(g, "  float fogstart = ");
        value(g, m->fogstart, fog_start_dyn, ";\n");
        put(g, "  float fogend = ");
        value(g, m->fogend, fog_end_dyn, ";\n");
        // A linear fraction between fogstart and fogend, clamped when used: with start 10, end 30
        // and a depth of 20, z is 0.5.
        put(g, "  float z = (gl_FragCoord.z / gl_FragCoord.w - fogstart) / (fogend - fogstart);\n");
    }
    if (in->set[0]) {
        put(g, "  vec4 texunit1 = ");
        // First unit: the vertex colour is modulated, modulated in RGB only, or added; any other
        // function uses the texture alone.
        switch (m->function[0]) {
            case COMBINE1_MODULATE: put(g, "Color * "); break;
            case COMBINE1_MODULATE_RGB: put(g, "vec4(Color.x, Color.y, Color.z, 1.0) * "); break;
            case COMBINE1_ADD: put(g, "Color + "); break;
            default: break;
        }
        std::snprintf(line, sizeof line, "%s(Texture0, TexCoordOut1);\n", lookup_of(in, 0));
        put(g, line);
    }
    bool two = in->set[0] && in->set[1];
    if (two) {
        const char* f = lookup_of(in, 1);
        switch (m->function[1]) {
            case COMBINE2_ADD:
                std::snprintf(line, sizeof line, "  vec4 texunit2 = texunit1 + %s(Texture1, TexCoordOut2)", f);
                break;
            case COMBINE2_MODULATE:
                std::snprintf(line, sizeof line, "  vec4 texunit2 = texunit1 * %s(Texture1, TexCoordOut2)", f);
                break;
            // Both colours are mapped from 0..1 to -1..1 and dotted, and the clamped result
            // becomes a grey with alpha 0.
            case COMBINE2_DOT3:
                std::snprintf(line, sizeof line,
                              "  float x = dot((texunit1.rgb - 0.5) * 2.0, (%s(Texture1, TexCoordOut2).rgb - 0.5) * "
                              "2.0);\n  x = clamp(x, 0.0, 1.0);\n  vec4 texunit2 = vec4(x, x, x, 0.0)",
                              f);
                break;
            case COMBINE2_INTERPOLATE_COLOR:
                std::snprintf(line, sizeof line,
                              "  vec4 texunit2 = Color * %s(Texture1, TexCoordOut2) + (1.0 - Color) * texunit1", f);
                break;
            case COMBINE2_INTERPOLATE_ALPHA:
                std::snprintf(line, sizeof line,
                              "  vec4 texunit2 = Color.a * %s(Texture1, TexCoordOut2) + (1.0 - Color.a) * texunit1", f);
                break;
            case COMBINE2_ADD_RGB:
                std::snprintf(line, sizeof line,
                              "  vec4 texunit2 = %s(Texture1, TexCoordOut2);\n  texunit2 = texunit1 + "
                              "vec4(texunit2.x, texunit2.y, texunit2.z, 0.0)",
                              f);
                break;
            default:
                // No combine of its own: the second unit passes the first on.
                std::snprintf(line, sizeof line, "  vec4 texunit2 = texunit1");
                break;
        }
        put(g, line);
        // The line above is left without its semicolon, so a third texture, weighted by Color, is
        // appended to the same expression.
        if (in->set[2]) {
            std::snprintf(line, sizeof line, " + Color * %s(Texture2, TexCoordOut3);\n", lookup_of(in, 2));
            put(g, line);
        } else {
            put(g, ";\n");
        }
    }
    // The last stage written: texunit2 with two textures, texunit1 with one, otherwise the vertex
    // colour.
    const char* x = two ? "texunit2" : in->set[0] ? "texunit1" : "Color";
    if (in->fog) {
        // The fog colour takes the result's alpha, so mix changes RGB only.
        std::snprintf(line, sizeof line,
                      "  fogcolor.w = %s.w;\n  gl_FragColor = mix(%s, fogcolor, clamp(z, 0.0, 1.0));\n", x, x);
    } else {
        std::snprintf(line, sizeof line, "  gl_FragColor = %s;\n", x);
    }
    put(g, line);
    put(g, "}");
}

// The holder takes ownership of text. If the holder cannot be allocated, the text is freed and
// null is returned, which the caller reads as length 0.
char** new_holder(char* text) {
    char** holder = static_cast<char**>(std::malloc(sizeof(char*)));
    if (holder) {
        *holder = text;
    } else {
        std::free(text);
    }
    return holder;
}

// Frees the text and its holder and nulls the field; does nothing when there is no holder.
void release_text(char*** holder) {
    if (!*holder) return;
    std::free(**holder);
    std::free(*holder);
    *holder = nullptr;
}

}  // namespace

void glsl_ensure_program(Material* material) {
    if (!material || material->generated) return;
    // Zero-filled, then every location is set to -1. A Material that already has a program keeps
    // it.
    GlslProgram* p = static_cast<GlslProgram*>(std::calloc(1, sizeof(GlslProgram)));
    if (!p) return;
    glsl_clear_locations(p);
    material->generated = p;
}

void glsl_generate(Material* material, const HandlePool* lights, const HandlePool* vttextures) {
    if (!material) return;
    glsl_ensure_program(material);
    GlslProgram* p = material->generated;
    if (!p) return;
    // The old vertex text is freed and the slots cleared, so no slot from an earlier generation
    // remains.
    release_text(&p->vertex_text);
    std::memset(p->uniform_variables, 0, sizeof p->uniform_variables);
    p->info_log[0] = 0;

    GenInput in;
    std::memset(&in, 0, sizeof in);
    in.m = material;
    // A slot that names no Light counts as no light.
    in.light1 = material->light1 ? pool_item<Light>(material->light1, lights) : nullptr;
    in.light2 = material->light2 ? pool_item<Light>(material->light2, lights) : nullptr;
    in.fog = material->fogtype != FOG_OFF;
    in.fog_light = in.fog && material->fogcolor ? pool_item<Light>(material->fogcolor, lights) : nullptr;
    const uint32_t slots[3] = {material->texture1, material->texture2, material->texture3};
    for (int k = 0; k < 3; ++k) {
        in.set[k] = slots[k] != 0;
        const VTTexture* t = in.set[k] ? pool_item<VTTexture>(slots[k], vttextures) : nullptr;
        // Same rule as the texture resolution: every type from Cubemap up.
        in.cube[k] = t && t->type >= VTTEX_CUBEMAP;
    }

    // Number literals always with a point, whatever the process locale.
    SysCNumbers numbers = sys_c_numbers_begin();

    // One length variable serves both texts; start_text resets it before each.
    uint32_t length = 0;
    GenText g;
    std::memset(&g, 0, sizeof g);
    write_vertex(&g, &in, &length, p->uniform_variables);
    p->vertex_text = new_holder(g.text);
    p->vertex_length = p->vertex_text ? length : 0;
    // Where the vertex text's names ended; the fragment text's names continue from here.
    int first_fragment_name = g.n;

    release_text(&p->fragment_text);
    GenText f;
    std::memset(&f, 0, sizeof f);
    write_fragment(&f, &in, &length, p->uniform_variables, first_fragment_name);
    p->fragment_text = new_holder(f.text);
    p->fragment_length = p->fragment_text ? length : 0;

    // Restores the number format that was in force before generation.
    sys_c_numbers_end(numbers);
}
