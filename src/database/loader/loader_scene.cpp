// Readers of the Scene and Track nodes.
#include <cstdlib>
#include <cstring>

#include "database/loader/loader_internal.h"
#include "database/loader/loader_util.h"
#include "runtime/base/log.h"
#include "runtime/base/numeric.h"

namespace {

// These are the counts of children read: 9 animated values per object, up to 7 manipulators of up
// to 16 values each, and 9 camera values per clip.
enum { OBJECT_VALUES = 9, MANIPULATORS = 7, MANIPULATOR_VALUES = 16, CAMERA_VALUES = 9 };

void read_manipulator(const XmlNode* node, Manipulator* m, Demo* demo) {
    // The mask spans 16 bits over two bytes, one bit per value, and is cleared before any value is
    // read.
    m->dynamic_mask[0] = m->dynamic_mask[1] = 0;
    m->type = static_cast<uint8_t>(loader_attr_int(node, "type"));
    const XmlNode* child = node->first_child;
    // An optional first child named "manipulator" names the model it acts on; without it, the
    // first child is already the first value.
    if (loader_name_is(child, "manipulator")) {
        // Type and model are read as floats and converted to integers before they are narrowed
        // into their fields.
        m->model_type = static_cast<uint8_t>(numeric_float_to_int(loader_attr_float(child, "type")));
        m->model = static_cast<uint16_t>(numeric_float_to_int(loader_attr_float(child, "model")));
        if (m->model != 0) {
            // Only a nonzero model is counted, in the Model or Genmesh pool according to its type;
            // any other type counts nothing.
            if (m->model_type == OBJECT_MODEL)
                loader_count_ref(demo->models, m->model);
            else if (m->model_type == OBJECT_GENMESH)
                loader_count_ref(demo->genmeshes, m->model);
        }
        child = child->next;
    }
    // Value j sets bit j % 8 of byte j / 8, counting from the high bit, so j = 9 sets 0x40 in byte
    // 1. Children past the sixteenth are not read.
    for (int j = 0; child && j < MANIPULATOR_VALUES; child = child->next, ++j) {
        if (loader_read_anim(child, &m->values[j], demo->variables))
            m->dynamic_mask[j / 8] = static_cast<uint8_t>(m->dynamic_mask[j / 8] | 0x80u >> (j % 8));
    }
}

void read_object(const XmlNode* node, SceneObject* o, Demo* demo) {
    loader_copy_name(o->name, sizeof(o->name), loader_attr(node, "name"));
    o->dynamic_mask = 0;
    o->type = static_cast<uint8_t>(loader_attr_int(node, "type"));
    o->object = static_cast<uint16_t>(loader_attr_int(node, "object"));
    // Any type other than OBJECT_MODEL counts the object in the Genmesh pool.
    loader_count_ref(o->type == OBJECT_MODEL ? demo->models : demo->genmeshes, o->object);
    o->material = static_cast<uint16_t>(loader_attr_int(node, "material"));
    loader_count_ref(demo->materials, o->material);
    o->font = static_cast<uint16_t>(loader_attr_int(node, "font"));
    loader_count_ref(demo->fonts, o->font);
    loader_copy_name(o->text, sizeof(o->text), loader_attr(node, "text"));

    const XmlNode* child = node->first_child;
    int i = 0;
    // The first nine children are the animated values, with bit i of dynamic_mask marking value i
    // as bound to a Variable. Visibility, the time offset and the billboard flag follow, twelve
    // children in all.
    for (; child && i < OBJECT_VALUES; child = child->next, ++i) {
        if (loader_read_anim(child, &o->values[i], demo->variables))
            o->dynamic_mask = static_cast<uint16_t>(o->dynamic_mask | 1u << i);
    }
    // Visibility holds a Variable handle, so it is counted in the Variable pool.
    if (child) {
        o->visibility = static_cast<uint16_t>(loader_attr_int(child, "value"));
        loader_count_ref(demo->variables, o->visibility);
        child = child->next;
    }
    if (child) {
        o->time_offset = loader_attr_float(child, "value");
        child = child->next;
    }
    if (child) {
        // The billboard flag shares dynamic_mask with the value bits and is set only when the
        // value is exactly 1.
        if (loader_attr_long(child, "value") == 1) o->dynamic_mask = o->dynamic_mask | OBJECT_BILLBOARD;
        child = child->next;
    } else {
        log_printf("Scene object %s has fewer than 12 children.", o->name);
    }
    o->manipulator_count = 0;
    // Every remaining child is read as a manipulator, up to seven; any beyond that are ignored.
    for (; child && o->manipulator_count < MANIPULATORS; child = child->next) {
        read_manipulator(child, &o->manipulators[o->manipulator_count], demo);
        o->manipulator_count = static_cast<uint8_t>(o->manipulator_count + 1);
    }
}

void read_camera(const XmlNode* clip_node, Clip* c, HandlePool* variables) {
    // Index 6 has no dynamic bit because that value carries the projection instead; a dynamic
    // value at index 7 sets 0x02.
    static const uint8_t bits[CAMERA_VALUES] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0, 0x02, 0x01};
    c->dynamic_mask = 0;
    c->projection = 0;
    int i = 0;
    for (const XmlNode* v = clip_node->first_child; v && i < CAMERA_VALUES; v = v->next, ++i) {
        const char* type = loader_attr(v, "type");
        bool dynamic = type && std::strcmp(type, "dynamic") == 0;
        // The seventh value picks the projection. It is 2 when dynamic, with its Variable stored
        // in camera[6]; 1 for the type "ortographic"; otherwise 0, with camera[6] read as a float.
        if (i == 6) {
            if (dynamic) {
                c->projection = 2;
                loader_store_variable(&c->camera[6], loader_attr_int(v, "value"), variables);
            } else if (type && std::strcmp(type, "ortographic") == 0) {
                c->projection = 1;
            } else {
                c->camera[6].f = loader_attr_float(v, "value");
            }
        } else if (dynamic) {
            c->dynamic_mask = static_cast<uint8_t>(c->dynamic_mask | bits[i]);
            loader_store_variable(&c->camera[i], loader_attr_int(v, "value"), variables);
        } else {
            c->camera[i].f = loader_attr_float(v, "value");
        }
    }
    // i counts the values read, so a clip with fewer than nine children leaves it below nine.
    if (i < CAMERA_VALUES) log_printf("Clip of scene %u has %d of its 9 camera values.", c->id, i);
}

// Only bit 0 counts: an attribute of 3 reads as 1, and one of 2 reads as 0.
uint8_t low_bit(const XmlNode* node, const char* name) { return static_cast<uint8_t>(loader_attr_int(node, name) & 1); }

}  // namespace

void loader_parse_scene(const XmlNode* node, Demo* demo) {
    // Counted: the record, its object pool and each object.
    const uint64_t held = budget_block_bytes(sizeof(HandlePool8));
    // The object pool's record is charged together with the Scene; each object is charged later,
    // as it is read.
    if (!loader_take_record(demo->budget, sizeof(Scene), held, "Scene", loader_attr(node, "name"), sizeof(Scene::name)))
        return;
    uint16_t slot = pool_add(demo->scenes);
    Scene* scene = pool_item<Scene>(slot, demo->scenes);
    if (!scene) {
        // Both parts of the up-front charge are given back when no slot is free.
        budget_give(demo->budget, budget_block_bytes(sizeof(Scene)) + held);
        log_printf("Scene: no free slot, node skipped.");
        return;
    }
    loader_copy_name(scene->name, sizeof(scene->name), loader_attr(node, "name"));
    scene->objects = pool8_create(sizeof(SceneObject));
    if (!scene->objects) return;
    for (const XmlNode* child = node->first_child; child; child = child->next) {
        // Each object is charged before its slot is taken; after a refusal, the objects read so
        // far stay.
        if (!budget_take(demo->budget, budget_block_bytes(sizeof(SceneObject)))) {
            log_printf("Scene %s: over the memory budget, its other objects skipped.", scene->name);
            break;
        }
        // Slots are 8-bit, so the pool holds at most 255 objects; a refused slot gives a null
        // item, and its charge is given back.
        uint8_t s = pool8_add(scene->objects);
        SceneObject* o = static_cast<SceneObject*>(pool8_get(s, scene->objects));
        if (!o) {
            budget_give(demo->budget, budget_block_bytes(sizeof(SceneObject)));
            log_printf("Scene %s: more than 255 objects, the rest skipped.", scene->name);
            break;
        }
        read_object(child, o, demo);
    }
}

void loader_parse_track(const XmlNode* node, Demo* demo) {
    // The track number follows the five letters of "Track", so "Track3" gives 3 and timeline index
    // 2.
    int64_t number = node->name && std::strlen(node->name) >= 5 ? loader_parse_int64(node->name + 5) : 0;
    if (number < 1 || number > TIMELINE_TRACKS) {
        log_printf("Track number out of range, node skipped.");
        return;
    }
    uint32_t track = static_cast<uint32_t>(number - 1);
    Timeline* timeline = demo->timeline;
    HandlePool8* clips = timeline ? timeline->clips[track] : nullptr;
    // A track whose timeline has no clip pool loads nothing.
    if (!clips) return;
    uint64_t sum = 0;
    for (const XmlNode* child = node->first_child; child; child = child->next) {
        uint8_t s = pool8_add(clips);
        Clip* c = static_cast<Clip*>(pool8_get(s, clips));
        if (!c) {
            log_printf("Track %d: more than 255 clips, the rest skipped.", static_cast<int>(number));
            break;
        }
        c->id = static_cast<uint16_t>(loader_attr_int(child, "id"));
        loader_count_ref(demo->scenes, c->id);
        c->space_before = static_cast<uint32_t>(loader_attr_int(child, "space_before"));
        c->length = static_cast<uint32_t>(loader_attr_int(child, "length"));
        c->offset = static_cast<uint32_t>(loader_attr_int(child, "offset"));
        c->type = static_cast<uint8_t>(loader_attr_int(child, "type"));
        // Only clip types 1, 2, 3 and 5 read rtex.
        if (c->type == 1 || c->type == 2 || c->type == 3 || c->type == 5)
            c->rtex = static_cast<uint16_t>(loader_attr_int(child, "rtex"));
        c->clearcolor = static_cast<uint16_t>(loader_attr_int(child, "clearcolor"));
        // The clear colour is a Light handle and is counted in the Light pool.
        loader_count_ref(demo->lights, c->clearcolor);
        // Bit 0 clears colour, bit 1 clears depth and bit 2 allows free movement; clearzbuffer=1
        // with allowfreemove=1 gives 6.
        c->clip_bits = static_cast<uint8_t>(low_bit(child, "clearcolorbuffer") | low_bit(child, "clearzbuffer") << 1 |
                                            low_bit(child, "allowfreemove") << 2);
        read_camera(child, c, demo->variables);

        // Clips are laid end to end: each starts where the previous one ended and spans its gap
        // plus its length. Gaps 10 and 0 with lengths 50 and 20 give spans 0–60 and 60–80; values
        // past 32 bits are clamped to UINT32_MAX.
        uint64_t end = sum + c->space_before + c->length;
        uint32_t start32 = sum > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(sum);
        uint32_t end32 = end > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(end);
        // The clip's slot less one is passed as its position in the track.
        demo_place_clip(start32, end32, static_cast<uint32_t>(s - 1), track, timeline);
        sum = end;
    }
}
