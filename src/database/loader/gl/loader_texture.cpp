// Readers of the texture nodes: Layer, ProceduralTexture, Effect2D, Bitmap,
// Cubemap and VTTexture. Each takes one new slot in its pool and fills the
// record; what the description leaves out stays zero.
#include <cstdlib>
#include <cstring>

#include "content/effect2d.h"
#include "content/texgen.h"
#include "database/loader/loader_internal.h"
#include "database/budget.h"
#include "database/loader/loader_util.h"
#include "render/gfx.h"
#include "render/mat.h"
#include "database/variable.h"
#include "vtgl.h"
#include "runtime/base/log.h"

// Generated layers and procedural textures are both 256 x 256 images.
enum { LAYER_SIDE = 256, PROCTEX_SIDE = 256 };

// A missing attribute never matches.
static bool text_is(const char* text, const char* want) { return text && std::strcmp(text, want) == 0; }

// Decoded rows are tightly packed; rows that are not a multiple of four
// bytes are read bytewise.
static void tex_image(GLenum target, uint32_t internal_format, int32_t width, int32_t height, int32_t components,
                      const uint8_t* pixels) {
    // For example, 255 texels of 3 components make a 765-byte row. That is not a multiple of 4, so
    // rows are read bytewise; 256 texels make 768 bytes, which keeps the default alignment.
    bool packed = (static_cast<int64_t>(width) * components) % 4 != 0;
    if (packed) glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GLenum format = mat_pixel_format(components);
    vtgl_tex_image_2d(target, 0, static_cast<GLint>(internal_format), width, height, format, pixels);
    // The alignment is set back to 4, the GL default, so later uploads keep their usual reading.
    if (packed) glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

// The converted copy an upload of w x h texels may make meanwhile: at most
// four components, rows padded to the unpack alignment.
static uint64_t upload_copy_bytes(uint64_t width, uint64_t height) {
    // For 256 x 256 this is (1024 + 8) * 256 = 264192 bytes before block rounding. It is zero when
    // uploads are not converted.
    return vtgl_uploads_convert ? budget_block_bytes((width * 4 + 8) * height) : 0;
}

static void set_filters(GLenum target, GLint mag, GLint min) {
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, mag);
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, min);
}

static uint8_t type_of(const XmlNode* node) { return static_cast<uint8_t>(loader_attr_int(node, "type")); }

void loader_read_layer(DemoLoad* load) {
    const XmlNode* node = load->node;
    Layer* layer = loader_new_counted<Layer>(load, load->demo->layers, 0, "Layer", loader_attr(node, "name"),
                                             sizeof layer->name, false);
    if (!layer) return;
    loader_copy_name(layer->name, sizeof layer->name, loader_attr(node, "name"));
    // The generated image is charged before it is allocated. A layer that does not fit keeps null
    // pixels and is never generated.
    if (!budget_take(load->budget, budget_generated_image_bytes())) {
        loader_log_over_budget("Layer", layer->name);
        return;
    }
    // The image holds three bytes per texel: 256 * 256 * 3 = 196608 bytes, zeroed. A failed
    // allocation leaves pixels null and skips generation.
    layer->pixels = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(LAYER_SIDE) * LAYER_SIDE * 3, 1));
    layer->type = loader_attr_int(node, "type");
    int count = 0;
    // Up to 25 children of any name are read as parameters, in order.
    for (const XmlNode* c = node ? node->first_child : nullptr; c && count < 25; c = c->next)
        layer->params[count++] = loader_text_float(c);
    if (layer->pixels) texgen_generate_layer(layer, LAYER_SIDE);
}

void loader_read_procedural_texture(DemoLoad* load) {
    const XmlNode* node = load->node;
    // An output node also pays for its texture name when its slot is taken.
    ProceduralTexture* pt = loader_new_counted<ProceduralTexture>(
        load, load->demo->procedural_textures, type_of(node) == TEXOP_OUTPUT ? budget_texture_name_bytes() : 0,
        "ProceduralTexture", loader_attr(node, "name"), sizeof pt->name, false);
    if (!pt) return;
    loader_copy_name(pt->name, sizeof pt->name, loader_attr(node, "name"));
    pt->type = type_of(node);
    pt->texture_format = static_cast<uint8_t>(loader_attr_int(node, "texture_format"));
    pt->texture_filter = static_cast<uint8_t>(loader_attr_int(node, "texture_filter"));
    // Counted now: the image the graph makes for it, and an output's texture.
    const uint64_t cost =
        budget_generated_image_bytes() +
        (pt->type == TEXOP_OUTPUT ? budget_texture_bytes(PROCTEX_SIDE, PROCTEX_SIDE, pt->texture_filter == 2) : 0);
    if (!budget_take(load->budget, cost)) {
        // The whole record is wiped and only its name is restored, so nothing read so far
        // survives.
        std::memset(pt, 0, sizeof *pt);
        loader_copy_name(pt->name, sizeof pt->name, loader_attr(node, "name"));
        pt->node_state = TEXNODE_DONE;  // out of the graph: never evaluated (loader_front.cpp)
        loader_log_over_budget("ProceduralTexture", pt->name);
        return;
    }
    pt->xpos = loader_attr_int(node, "xpos");
    pt->ypos = loader_attr_int(node, "ypos");
    pt->node_state = TEXNODE_READY;

    const XmlNode* child = node ? node->first_child : nullptr;
    pt->input1 = loader_text_int(child);

    if (pt->type == TEXOP_OUTPUT) {
        glGenTextures(1, &pt->texture);
        glBindTexture(GL_TEXTURE_2D, pt->texture);
        GLint internal = static_cast<GLint>(gfx_texture_format(pt->texture_format));
        // Storage first, then the filters.
        vtgl_tex_image_2d(GL_TEXTURE_2D, 0, internal, PROCTEX_SIDE, PROCTEX_SIDE, GL_RGB, nullptr);
        // A filter of 0 gives nearest, 1 gives linear, and any other value takes the mipmapped
        // minifying filter.
        if (pt->texture_filter == 0)
            set_filters(GL_TEXTURE_2D, GL_NEAREST, GL_NEAREST);
        else if (pt->texture_filter == 1)
            set_filters(GL_TEXTURE_2D, GL_LINEAR, GL_LINEAR);
        else
            set_filters(GL_TEXTURE_2D, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR);
        pt->layer_id = 0;
        return;
    }

    // Only types below 201 read layer_id.
    pt->layer_id = pt->type < 201 ? loader_attr_int(node, "layer_id") : 0;
    // After input1, the children come in a fixed order: an optional "input", then "output"
    // children, then up to nine parameters of any name.
    const XmlNode* c = child ? child->next : nullptr;
    if (c && loader_name_is(c, "input")) {
        pt->input2 = loader_text_int(c);
        c = c->next;
    }
    // Outputs beyond the table are dropped.
    for (; c && loader_name_is(c, "output"); c = c->next)
        if (pt->output_count < 255) pt->outputs[pt->output_count++] = static_cast<uint32_t>(loader_text_int(c));
    for (int count = 0; c && count < 9; c = c->next) pt->params[count++] = loader_text_float(c);
}

void loader_read_effect2d(DemoLoad* load, const GlCaps* caps) {
    const XmlNode* node = load->node;
    Demo* demo = load->demo;
    uint8_t use_pbo = caps ? caps->pbo : 0;
    float values[32] = {};
    Effect2D* e = loader_new_counted<Effect2D>(load, demo->effect2ds, budget_texture_name_bytes(), "Effect2D",
                                               loader_attr(node, "name"), sizeof e->name, false);
    if (!e) return;
    loader_copy_name(e->name, sizeof e->name, loader_attr(node, "name"));
    e->type = static_cast<uint8_t>(loader_attr_int(node, "type"));
    e->texture_format = static_cast<uint8_t>(loader_attr_int(node, "texture_format"));
    e->texture_filter = static_cast<uint8_t>(loader_attr_int(node, "texture_filter"));
    e->last_time = 0xFFFF;

    const char* resolution = loader_attr(node, "resolution");
    // A missing or unrecognised resolution gives 512 x 512.
    uint16_t side = 512;
    if (text_is(resolution, "64x64"))
        side = 64;
    else if (text_is(resolution, "128x128"))
        side = 128;
    else if (text_is(resolution, "256x256"))
        side = 256;
    e->width = e->height = side;
    // Any bpp other than "8" gives 24.
    e->bpp = text_is(loader_attr(node, "bpp"), "8") ? 8 : 24;

    // Counted: the texture, the pixel buffer and the spread type's image,
    // when the first image's area and the upload's copy fit beside them.
    const uint64_t image_bytes = static_cast<uint64_t>(e->width) * e->height * e->bpp / 8;
    const uint64_t image_cost = budget_block_bytes(image_bytes);
    const uint64_t held = budget_texture_bytes(e->width, e->height, false) +
                          (use_pbo ? budget_pixel_buffer_bytes(image_bytes) : 0) +
                          (e->type == EFFECT2D_SPREAD ? image_cost : 0);
    const uint64_t copy_cost = upload_copy_bytes(e->width, e->height);
    BudgetCharge charge = budget_charge(load->budget);
    // The first image and the upload's copy are charged only for this check. They must fit along
    // with what is kept, but only held is kept afterward.
    if (!budget_charge_take(&charge, held + image_cost + copy_cost)) {
        // A failed Effect2D is left with zero type and size, and no texture, so releasing it frees
        // a zero-sized state.
        e->type = 0;
        e->width = e->height = 0;
        e->bpp = 0;
        loader_log_over_budget("Effect2D", e->name);
        return;
    }
    budget_charge_keep_part(&charge, held);
    budget_charge_release(&charge);

    int count = 0;
    // Only the leading "p" children are read, at most 32. Each one stores the value
    // loader_count_ref returns for it.
    for (const XmlNode* c = node ? node->first_child : nullptr; c && count < 32 && loader_name_is(c, "p"); c = c->next)
        e->params[count++] = static_cast<uint16_t>(loader_count_ref(demo->variables, loader_text_int(c)));

    effect2d_create_state(e->type, e->width, e->height, e->bpp, &e->state_cell);
    // A slot that names no loaded Variable reads 0.0.
    for (int i = 0; i < 32 && e->params[i] != 0; ++i)
        values[i] = variable_evaluate_slot(demo->variables, e->params[i], 0);

    glGenTextures(1, &e->texture);
    effect2d_upload(e, values, use_pbo, 1);
}

void loader_read_bitmap(DemoLoad* load, FILE* file, const GlCaps* caps, uint8_t keep_pixels) {
    const XmlNode* node = load->node;
    uint8_t npot = caps ? caps->npot : 0;
    const char* filename = loader_attr(node, "filename");
    // Its texture name is made whatever follows.
    Bitmap* bitmap = loader_new_counted<Bitmap>(load, load->demo->bitmaps, budget_texture_name_bytes(), "Bitmap",
                                                filename, sizeof bitmap->filename, false);
    if (!bitmap) return;
    loader_copy_name(bitmap->filename, sizeof bitmap->filename, filename);
    bitmap->texture_format = static_cast<uint8_t>(loader_attr_int(node, "texture_format"));
    bitmap->texture_filter = static_cast<uint8_t>(loader_attr_int(node, "texture_filter"));
    bitmap->depth_buffer = 0;

    Budget* budget = load->budget;
    bool over = false;
    // The loader charges the image it returns and sets over when it would not fit.
    LoadedImage image = loader_load_image_within(file, filename, budget, &over);
    glGenTextures(1, &bitmap->texture);
    if (over) {
        // Loads empty: the texture name exists without an image.
        loader_log_over_budget("Bitmap", bitmap->filename);
        return;
    }
    if (!image.pixels) {
        // Nothing to upload: the texture name exists without an image.
        log_printf("Bitmap %s has no image.", bitmap->filename);
        return;
    }
    // The image comes counted.
    BudgetCharge held = {budget, loader_image_cost(&image)};
    // Without NPOT support, the image is resized when mat_pot_size changes either side.
    if (!npot) {
        uint32_t w = mat_pot_size(static_cast<uint32_t>(image.width), 4096);
        uint32_t h = mat_pot_size(static_cast<uint32_t>(image.height), 4096);
        if (w != static_cast<uint32_t>(image.width) || h != static_cast<uint32_t>(image.height)) {
            BudgetCharge resized_held = budget_charge(budget);
            // The resized copy is charged before the original is freed, since both exist while
            // resizing.
            if (!budget_charge_take(&resized_held,
                                    budget_block_bytes(static_cast<uint64_t>(w) * h * image.components))) {
                std::free(image.pixels);
                budget_charge_release(&held);
                loader_log_over_budget("Bitmap", bitmap->filename);
                return;
            }
            uint8_t* resized =
                mat_resize_nearest(image.pixels, static_cast<uint32_t>(image.width),
                                   static_cast<uint32_t>(image.height), static_cast<uint8_t>(image.components), w, h);
            std::free(image.pixels);
            budget_charge_release(&held);
            // From here on, held covers the resized image instead of the original.
            held = resized_held;
            image.pixels = resized;
            image.width = static_cast<int32_t>(w);
            image.height = static_cast<int32_t>(h);
            // A failed resize has already freed the original, so only the resized charge is
            // released.
            if (!resized) {
                budget_charge_release(&held);
                log_printf("Bitmap %s cannot be resized.", bitmap->filename);
                return;
            }
        }
    }
    // The texture, and while the mipmap levels are made, their CPU chain.
    const bool mipmapped = bitmap->texture_filter == 2;
    const uint64_t texture_cost =
        budget_texture_bytes(static_cast<uint64_t>(image.width), static_cast<uint64_t>(image.height), mipmapped);
    const uint64_t mip_cost =
        mipmapped ? budget_mipmap_work_bytes(static_cast<uint64_t>(image.width), static_cast<uint64_t>(image.height),
                                             static_cast<uint64_t>(image.components))
                  : 0;
    const uint64_t copy_cost =
        upload_copy_bytes(static_cast<uint64_t>(image.width), static_cast<uint64_t>(image.height));
    BudgetCharge upload = budget_charge(budget);
    // The texture, mip chain and copy are charged together. Only the texture is kept, and the rest
    // is released after the upload.
    if (!budget_charge_take(&upload, texture_cost + mip_cost + copy_cost)) {
        std::free(image.pixels);
        budget_charge_release(&held);
        loader_log_over_budget("Bitmap", bitmap->filename);
        return;
    }
    budget_charge_keep_part(&upload, texture_cost);
    bitmap->width = image.width;
    bitmap->height = image.height;
    bitmap->components = image.components;
    bitmap->pixels = image.pixels;

    uint32_t internal = gfx_texture_format(bitmap->texture_format);
    glBindTexture(GL_TEXTURE_2D, bitmap->texture);
    // The image, then its filters and mip levels. A render target's texture
    // is sampled while drawn into, where the driver's storage for it shows:
    // the filters set before the image give it other storage.
    tex_image(GL_TEXTURE_2D, internal, bitmap->width, bitmap->height, bitmap->components, bitmap->pixels);
    switch (bitmap->texture_filter) {
        // Filters 0 and 1 make no mip levels. Other values beyond 2 set no filters and keep GL's
        // defaults.
        case 0: set_filters(GL_TEXTURE_2D, GL_NEAREST, GL_NEAREST); break;
        case 1: set_filters(GL_TEXTURE_2D, GL_LINEAR, GL_LINEAR); break;
        case 2:
            set_filters(GL_TEXTURE_2D, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR);
            mat_upload_mipmaps(static_cast<uint32_t>(bitmap->width), static_cast<uint32_t>(bitmap->height),
                               bitmap->pixels, bitmap->components, static_cast<int32_t>(internal));
            break;
        default: break;
    }
    budget_charge_release(&upload);
    // counted records the bytes kept for this texture.
    bitmap->counted = texture_cost;
    // Without keep_pixels, the image is freed after the upload, and its charge goes with it.
    if (!keep_pixels) {
        std::free(bitmap->pixels);
        bitmap->pixels = nullptr;
        budget_charge_release(&held);
    }
    budget_charge_keep(&held);
}

void loader_read_cubemap(DemoLoad* load, FILE* file, uint8_t keep_pixels) {
    // The order matches GL's face targets from GL_TEXTURE_CUBE_MAP_POSITIVE_X: +X, -X, +Y, -Y, +Z,
    // -Z.
    static const char* const kFaceNames[6] = {"xp", "xn", "yp", "yn", "zp", "zn"};
    const XmlNode* node = load->node;
    Cubemap* cube = loader_new_counted<Cubemap>(load, load->demo->cubemaps, budget_texture_name_bytes(), "Cubemap",
                                                loader_attr(node, "name"), sizeof cube->name, false);
    if (!cube) return;
    glGenTextures(1, &cube->texture);
    cube->depth_buffer = 0;
    cube->texture_format = static_cast<uint8_t>(loader_attr_int(node, "texture_format"));
    cube->texture_filter = static_cast<uint8_t>(loader_attr_int(node, "texture_filter"));
    loader_copy_name(cube->name, sizeof cube->name, loader_attr(node, "name"));
    for (int i = 0; i < 6; ++i)
        loader_copy_name(cube->faces[i].name, sizeof cube->faces[i].name, loader_attr(node, kFaceNames[i]));

    Budget* budget = load->budget;
    LoadedImage faces[6] = {};
    // The faces come counted.
    BudgetCharge held = budget_charge(budget);
    bool over = false;
    // Loading stops at the first face that does not fit. Each face loaded adds its own cost to
    // held.
    for (int i = 0; i < 6 && !over; ++i) {
        faces[i] = loader_load_image_within(file, loader_attr(node, kFaceNames[i]), budget, &over);
        held.bytes += loader_image_cost(&faces[i]);
    }
    bool match = !over;
    // All six faces must have pixels and match face 0 in width, height and components.
    for (int i = 0; i < 6; ++i) {
        match = match && faces[i].pixels && faces[i].width == faces[0].width && faces[i].height == faces[0].height &&
                faces[i].components == faces[0].components;
    }
    // GL takes only square cube faces.
    const bool square = match && faces[0].width == faces[0].height;
    // Six faces, and the depth buffer of a clip drawing into it.
    const uint64_t side = static_cast<uint64_t>(faces[0].width);
    // For example, with side 256 this is six 256 x 256 textures plus 262144 bytes for the depth
    // buffer.
    const uint64_t cube_cost = 6 * budget_texture_bytes(side, side, false) + side * side * 4;
    BudgetCharge upload = budget_charge(budget);
    // Nothing is charged unless the faces are square. A failed charge then takes the over-budget
    // path.
    if (square && !budget_charge_take(&upload, cube_cost + upload_copy_bytes(side, side))) over = true;
    if (over || !square) {
        if (over)
            loader_log_over_budget("Cubemap", cube->name);
        else if (!match)
            log_printf("Cubemap %s: faces missing or of different sizes.", cube->name);
        else
            log_printf("Cubemap %s: faces are not square.", cube->name);
        // Every face loaded is freed on failure, including those loaded before the budget ran out.
        for (LoadedImage& f : faces) std::free(f.pixels);
        budget_charge_release(&held);
        return;
    }
    // Only the six faces and the depth buffer stay charged. The upload's copy is released after
    // the upload.
    budget_charge_keep_part(&upload, cube_cost);
    cube->width = faces[0].width;
    cube->height = faces[0].height;
    cube->components = faces[0].components;
    for (int i = 0; i < 6; ++i) cube->faces[i].pixels = faces[i].pixels;

    uint32_t internal = gfx_texture_format(cube->texture_format);
    glBindTexture(GL_TEXTURE_CUBE_MAP, cube->texture);
    for (int i = 0; i < 6; ++i)
        tex_image(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i, internal, cube->width, cube->height, cube->components,
                  cube->faces[i].pixels);
    // Both axes clamp to the edge.
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Cube maps get no mip levels: a filter of 0 gives nearest, and any other value gives linear.
    if (cube->texture_filter == 0)
        set_filters(GL_TEXTURE_CUBE_MAP, GL_NEAREST, GL_NEAREST);
    else
        set_filters(GL_TEXTURE_CUBE_MAP, GL_LINEAR, GL_LINEAR);
    budget_charge_release(&upload);
    if (!keep_pixels) {
        for (CubeFace& f : cube->faces) {
            std::free(f.pixels);
            f.pixels = nullptr;
        }
        budget_charge_release(&held);
    }
    budget_charge_keep(&held);
}

void loader_read_vttexture(DemoLoad* load) {
    const XmlNode* node = load->node;
    // A VTTexture holds only its type and id, and nothing is charged for it beyond its slot.
    VTTexture* vt = loader_new_counted<VTTexture>(load, load->demo->vttextures, 0, "VTTexture", nullptr, 0, false);
    if (!vt) return;
    vt->type = static_cast<uint8_t>(loader_attr_int(node, "type"));
    vt->id = loader_attr_int(node, "id");
}
