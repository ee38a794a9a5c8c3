// Scene and Track nodes.
#include "loader_fixture.h"

namespace {

// One value child. "dynamic" makes the value a slot; any other type makes it a float.
std::string v(const char* type, const std::string& value) {
    return std::string("<v type=\"") + type + "\" value=\"" + value + "\"/>";
}

// Nine values with dynamic ones at 1, 5 and 8 ("Dynamic" at 3 is a float), then visibility, time
// offset and billboard children. extra is appended after them.
std::string object_children(const std::string& extra = "", const char* billboard = "1") {
    std::string s;
    s += v("static", "1.5") + v("dynamic", "2") + v("static", "3");
    s += v("Dynamic", "4") + v("static", "5") + v("dynamic", "6");
    s += v("static", "7") + v("static", "8") + v("dynamic", "9");
    s += "<vis value=\"5\"/><t value=\"12.5\"/><b value=\"" + std::string(billboard) + "\"/>";
    return s + extra;
}

std::string object(const std::string& attrs, const std::string& children) {
    return "<o " + attrs + ">" + children + "</o>";
}

// Type 0 with object 3, so the object counts as a model.
const char* kAttrs = "name=\"obj\" type=\"0\" object=\"3\" material=\"4\" font=\"5\" text=\"hello\"";

Scene* first_scene(LtDemo& d) { return lt_at<Scene>(d.demo()->scenes, 1); }
// Positions in a scene's object pool start at 1.
SceneObject* object_at(Scene* s, uint32_t position) { return pool8_item_at<SceneObject>(position, s->objects); }

TEST(LoaderScene, ObjectFields) {
    LtDemo d(lt_doc("<s><Scene name=\"sc\">" + object(kAttrs, object_children()) + "</Scene></s>"));
    d.run();
    Scene* s = first_scene(d);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->name, "sc");
    ASSERT_EQ(s->objects->count, 1);
    SceneObject* o = object_at(s, 1);
    EXPECT_STREQ(o->name, "obj");
    EXPECT_EQ(o->type, 0);
    EXPECT_EQ(o->object, 3);
    EXPECT_EQ(o->material, 4);
    EXPECT_EQ(o->font, 5);
    EXPECT_STREQ(o->text, "hello");
    // Values 1, 5 and 8 set bits 1 << 1, 1 << 5 and 1 << 8, and billboard 1 adds its flag.
    EXPECT_EQ(o->dynamic_mask, (1 << 1) | (1 << 5) | (1 << 8) | OBJECT_BILLBOARD);
    EXPECT_FLOAT_EQ(o->values[0].f, 1.5f);
    EXPECT_EQ(o->values[1].slot, 2);
    EXPECT_FLOAT_EQ(o->values[3].f, 4.0f);
    EXPECT_EQ(o->values[8].slot, 9);
    EXPECT_EQ(o->visibility, 5);
    EXPECT_FLOAT_EQ(o->time_offset, 12.5f);
    EXPECT_EQ(o->manipulator_count, 0);
    Demo* demo = d.demo();
    // refcount is indexed by slot minus one. Object 3, material 4 and font 5 each count once on
    // their own pools.
    EXPECT_EQ(demo->models->refcount[2], 1);
    // A type 0 object does not count on the genmeshes.
    EXPECT_EQ(demo->genmeshes->refcount[2], 0);
    EXPECT_EQ(demo->materials->refcount[3], 1);
    EXPECT_EQ(demo->fonts->refcount[4], 1);
    EXPECT_EQ(demo->variables->refcount[4], 1);  // visibility 5
    EXPECT_EQ(demo->variables->refcount[1], 1);  // value 1
}

TEST(LoaderScene, BillboardOnlyForExactlyOne) {
    // Only the string "1" sets the flag. 4294967297 is 2^32 + 1, and it is still not taken as 1.
    for (const char* b : {"0", "2", "11", "4294967297", "x"}) {
        LtDemo d(lt_doc("<s><Scene name=\"sc\">" + object(kAttrs, object_children("", b)) + "</Scene></s>"));
        d.run();
        EXPECT_EQ(object_at(first_scene(d), 1)->dynamic_mask & OBJECT_BILLBOARD, 0) << b;
    }
}

TEST(LoaderScene, ObjectTypesCountTheirObject) {
    struct Case {
        const char* type;
        const char* object;
        int models, genmeshes;
    } cases[] = {{"0", "2", 1, 0}, {"1", "2", 0, 1}, {"2", "2", 0, 1}, {"2", "0", 0, 0}};
    for (const Case& c : cases) {
        std::string attrs = std::string("name=\"o\" type=\"") + c.type + "\" object=\"" + c.object +
                            "\" material=\"0\" font=\"0\" text=\"\"";
        LtDemo d(lt_doc("<s><Scene name=\"sc\">" + object(attrs, object_children()) + "</Scene></s>"));
        d.run();
        EXPECT_EQ(d.demo()->models->refcount[1], c.models) << c.type;
        EXPECT_EQ(d.demo()->genmeshes->refcount[1], c.genmeshes) << c.type;
    }
}

TEST(LoaderScene, Manipulators) {
    // m1 holds a manipulator child with model_type 1 and model 7.9, followed by ten values, the
    // last of them dynamic.
    std::string m1 = "<m type=\"3\"><manipulator type=\"1\" model=\"7.9\"/>" + v("static", "0.5");
    for (int j = 1; j < 9; ++j) m1 += v("static", std::to_string(j));
    m1 += v("dynamic", "11") + "</m>";  // value 9
    // m2 opens with a value child, so every child is read as a value, the manipulator child
    // included.
    std::string m2 = "<m type=\"2\"><x type=\"dynamic\" value=\"4\"/><manipulator type=\"0\" model=\"5\"/></m>";
    std::string m3 = "<m type=\"1\"/>";
    std::string m4 = "<m type=\"4\"><manipulator type=\"0\" model=\"6\"/></m>";
    // m5 has model_type 2, which counts on no pool.
    std::string m5 = "<m type=\"4\"><manipulator type=\"2\" model=\"9\"/></m>";
    // The unreadable model_type of m6 becomes 0.
    std::string m6 = "<m type=\"4\"><manipulator type=\"nan\" model=\"1e30\"/></m>";
    // Eight manipulators are given against seven places.
    LtDemo d(lt_doc("<s><Scene name=\"sc\">" + object(kAttrs, object_children(m1 + m2 + m3 + m4 + m5 + m6 + m3 + m3)) +
                    "</Scene></s>"));
    d.run();
    SceneObject* o = object_at(first_scene(d), 1);
    ASSERT_EQ(o->manipulator_count, 7);  // the eighth is ignored
    const Manipulator& a = o->manipulators[0];
    EXPECT_EQ(a.type, 3);
    EXPECT_EQ(a.model_type, 1);
    // The model 7.9 is cut to 7.
    EXPECT_EQ(a.model, 7);
    EXPECT_FLOAT_EQ(a.values[0].f, 0.5f);
    EXPECT_EQ(a.values[9].slot, 11);
    EXPECT_EQ(a.dynamic_mask[0], 0);
    // Mask bits run from the top bit of each byte. Value 9 lands in byte 1 at 0x80 >> 1 = 0x40.
    EXPECT_EQ(a.dynamic_mask[1], 0x40);
    const Manipulator& b = o->manipulators[1];  // first child not "manipulator": all values
    EXPECT_EQ(b.model, 0);
    EXPECT_EQ(b.model_type, 0);
    EXPECT_EQ(b.dynamic_mask[0], 0x80);
    EXPECT_EQ(b.values[0].slot, 4);
    EXPECT_EQ(o->manipulators[2].type, 1);
    EXPECT_EQ(o->manipulators[3].model, 6);
    EXPECT_EQ(o->manipulators[5].model_type, 0);  // NaN reads as 0
    Demo* demo = d.demo();
    EXPECT_EQ(demo->genmeshes->refcount[6], 1);                              // model 7, type 1
    EXPECT_EQ(demo->models->refcount[5], 1);                                 // model 6, type 0
    EXPECT_EQ(demo->models->refcount[4], 0);                                 // model 5 of m2 is a value child
    EXPECT_EQ(demo->models->refcount[8] + demo->genmeshes->refcount[8], 0);  // type 2 not counted
    EXPECT_EQ(demo->variables->refcount[10], 1);
}

TEST(LoaderScene, ManipulatorValuesBounded) {
    // Twenty dynamic values against 16 places: both mask bytes fill up and the 17th value is not
    // read.
    std::string m = "<m type=\"0\">";
    for (int j = 0; j < 20; ++j) m += v("dynamic", std::to_string(j + 1));
    m += "</m>";
    LtDemo d(lt_doc("<s><Scene name=\"sc\">" + object(kAttrs, object_children(m)) + "</Scene></s>"));
    d.run();
    const Manipulator& a = object_at(first_scene(d), 1)->manipulators[0];
    EXPECT_EQ(a.dynamic_mask[0], 0xFF);
    EXPECT_EQ(a.dynamic_mask[1], 0xFF);
    EXPECT_EQ(a.values[15].slot, 16);
    EXPECT_EQ(d.demo()->variables->refcount[16], 0);  // value 17 not read
}

// Short or empty objects keep their slot with what they have.
TEST(LoaderScene, MalformedObjects) {
    // Four objects: one with no attributes or children, one with only two values, one with a name
    // and text that are too long, and one complete object.
    std::string objs = object("", "") + object(kAttrs, v("dynamic", "2") + v("static", "3")) + "<o name=\"" +
                       std::string(40, 'n') + "\" text=\"" + std::string(40, 't') + "\"/>" +
                       object(kAttrs, object_children());
    LtDemo d(lt_doc("<s><Scene>" + objs + "</Scene><Scene name=\"next\"/></s>"));
    d.run();
    Scene* s = first_scene(d);
    EXPECT_STREQ(s->name, "");
    ASSERT_EQ(s->objects->count, 4);
    EXPECT_EQ(object_at(s, 1)->object, 0);
    SceneObject* two = object_at(s, 2);
    // Only value 0 is dynamic, so the mask is 1 and value 1 holds 3.
    EXPECT_EQ(two->dynamic_mask, 1);
    EXPECT_FLOAT_EQ(two->values[1].f, 3.0f);
    EXPECT_EQ(two->visibility, 0);
    SceneObject* three = object_at(s, 3);
    // Name and text are each cut to 31 characters.
    EXPECT_EQ(std::string(three->name), std::string(31, 'n'));
    EXPECT_EQ(std::string(three->text), std::string(31, 't'));
    EXPECT_EQ(object_at(s, 4)->visibility, 5);
    // The unnamed Scene keeps slot 1, and the next one lands in slot 2.
    Scene* next = lt_at<Scene>(d.demo()->scenes, 2);
    ASSERT_NE(next, nullptr);
    EXPECT_STREQ(next->name, "next");
    EXPECT_EQ(next->objects->count, 0);
}

TEST(LoaderScene, ObjectPoolFull) {
    std::string objs;
    // 257 objects against 255 places; the first 255 are kept in order.
    for (int i = 0; i < 257; ++i) objs += "<o name=\"" + std::to_string(i) + "\"/>";
    LtDemo d(lt_doc("<s><Scene name=\"big\">" + objs + "</Scene></s>"));
    d.run();
    Scene* s = first_scene(d);
    ASSERT_EQ(s->objects->count, 255);
    // Object names count from 0, so position 255 holds "254".
    EXPECT_STREQ(object_at(s, 255)->name, "254");
}

// Ten camera values. The field of view is the seventh, and its type picks the projection.
std::string camera(const char* fov_type = "static", const char* fov = "60") {
    std::string s;
    s += v("static", "1") + v("dynamic", "2") + v("static", "3");
    s += v("dynamic", "4") + v("static", "5") + v("dynamic", "6");
    s += v(fov_type, fov) + v("dynamic", "8") + v("static", "1.33") + v("dynamic", "99");
    return s;
}

// A clip carrying every attribute the loader reads. extra adds more attributes, and cam supplies
// the camera children.
std::string clip(uint64_t space, uint64_t length, const std::string& extra = "", const std::string& cam = camera()) {
    return "<c id=\"1\" space_before=\"" + std::to_string(space) + "\" length=\"" + std::to_string(length) +
           "\" offset=\"0\" type=\"0\" clearcolor=\"0\" clearcolorbuffer=\"1\" clearzbuffer=\"1\" "
           "allowfreemove=\"0\"" +
           extra + ">" + cam + "</c>";
}

Clip* clip_at(LtDemo& d, int track, uint32_t position) {
    // track is zero-based here, so Track3 is index 2.
    return pool8_item_at<Clip>(position, d.demo()->timeline->clips[track]);
}

TEST(LoaderScene, TrackPlacement) {
    // Clips are placed back to back: each one ends at the previous end plus space_before plus
    // length. That gives 0 + 50 + 200 = 250, then 250 + 0 + 100 = 350.
    LtDemo d(lt_doc("<s><Track3>" + clip(50, 200) + clip(0, 100) + "</Track3></s>"));
    d.run();
    Timeline* t = d.demo()->timeline;
    ASSERT_EQ(t->clips[2]->count, 2);
    EXPECT_EQ(clip_at(d, 2, 1)->end_time, 250u);
    EXPECT_EQ(clip_at(d, 2, 2)->end_time, 350u);
    EXPECT_EQ(t->track_end[2], 350u);
    // second_index holds one entry per 100 units. Seconds 0 to 2 map to the first clip (counted
    // from 0) and second 3 maps to the second.
    for (int c = 0; c <= 2; ++c) EXPECT_EQ(t->second_index[2][c], 0) << c;
    EXPECT_EQ(t->second_index[2][3], 1);
    // Tracks with no nodes stay at 0.
    EXPECT_EQ(t->track_end[1], 0u);
    EXPECT_EQ(t->track_end[3], 0u);
}

TEST(LoaderScene, TrackEndsPastTheIndex) {
    struct Case {
        std::vector<std::pair<uint64_t, uint64_t>> clips;  // space_before, length
        uint32_t track_end;
    } cases[] = {
        {{{0, 71900}, {0, 200}}, 72100},
        {{{72000, 100}}, 72100},
        {{{4000000000u, 4000000000u}, {0, 100}}, 0xFFFFFFFFu},
    };
    // 0 + 71900 + 200 = 72100 and 72000 + 100 = 72100 both end past the indexed seconds.
    // 4000000000 + 4000000000 overflows 32 bits, so the end stays at 0xFFFFFFFF and the next clip
    // cannot move it.
    for (const Case& c : cases) {
        std::string clips;
        for (auto& p : c.clips) clips += clip(p.first, p.second);
        LtDemo d(lt_doc("<s><Track24>" + clips + "</Track24></s>"));
        d.run();
        Timeline* t = d.demo()->timeline;
        EXPECT_EQ(t->track_end[23], c.track_end);
        EXPECT_EQ(clip_at(d, 23, static_cast<uint32_t>(c.clips.size()))->end_time, c.track_end);
    }
    LtDemo d(lt_doc("<s><Track24>" + clip(0, 71900) + clip(0, 200) + "</Track24></s>"));
    d.run();
    // Second 719 starts at 71900, where the second clip begins, so it maps to clip 1.
    EXPECT_EQ(d.demo()->timeline->second_index[23][719], 1);
}

TEST(LoaderScene, TrackNumbers) {
    struct Case {
        const char* name;
        int track;  // -1: skipped
    } cases[] = {{"Track1", 0},   {"Track24", 23}, {"Track0", -1}, {"Track25", -1},        {"Track257", -1},
                 {"Track-1", -1}, {"Track", -1},   {"Track03", 2}, {"Track4294967297", -1}};
    // Only Track1 to Track24 load, and "Track03" reads as 3. A skipped node still counts in what
    // run returns.
    for (const Case& c : cases) {
        LtDemo d(lt_doc(std::string("<s><") + c.name + ">" + clip(0, 100) + "</" + c.name + "></s>"));
        EXPECT_EQ(d.run().size(), 2u);
        int total = 0;
        for (int t = 0; t < TIMELINE_TRACKS; ++t) {
            total += d.demo()->timeline->clips[t]->count;
            if (t == c.track) {
                EXPECT_EQ(d.demo()->timeline->clips[t]->count, 1) << c.name;
            }
        }
        // Every clip must land on the expected track and on no other.
        EXPECT_EQ(total, c.track < 0 ? 0 : 1) << c.name;
    }
}

TEST(LoaderScene, SecondNodeAppendsFromZero) {
    // Each Track node starts placing from 0, so the second node's clip ends at 100 even though the
    // track already runs to 300.
    LtDemo d(lt_doc("<s><Track3>" + clip(0, 300) + "</Track3><Track3>" + clip(0, 100) + "</Track3></s>"));
    d.run();
    Timeline* t = d.demo()->timeline;
    ASSERT_EQ(t->clips[2]->count, 2);
    EXPECT_EQ(clip_at(d, 2, 2)->end_time, 100u);
    // track_end keeps the larger of the two ends.
    EXPECT_EQ(t->track_end[2], 300u);
    // The second node rewrites seconds 0 and 1 to point at its clip, while second 2 keeps the
    // first clip.
    EXPECT_EQ(t->second_index[2][0], 1);
    EXPECT_EQ(t->second_index[2][1], 1);
    EXPECT_EQ(t->second_index[2][2], 0);
}

TEST(LoaderScene, ClipFields) {
    LtDemo d(
        lt_doc("<s><Track1><c id=\"7\" space_before=\"10\" length=\"20\" offset=\"30\" type=\"1\" rtex=\"9\" "
               "clearcolor=\"2\" clearcolorbuffer=\"3\" clearzbuffer=\"2\" allowfreemove=\"1\">" +
               camera() + "</c></Track1></s>"));
    d.run();
    Clip* c = clip_at(d, 0, 1);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->id, 7);
    EXPECT_EQ(c->space_before, 10u);
    EXPECT_EQ(c->length, 20u);
    EXPECT_EQ(c->offset, 30u);
    EXPECT_EQ(c->type, 1);
    EXPECT_EQ(c->rtex, 9);
    EXPECT_EQ(c->clearcolor, 2);
    // Of clearcolorbuffer 3, clearzbuffer 2 and allowfreemove 1, only the colour bit and the
    // free-move bit end up set.
    EXPECT_EQ(c->clip_bits, CLIP_CLEAR_COLOR | CLIP_FREE_MOVE);
    EXPECT_EQ(c->dynamic_mask, 0x40 | 0x10 | 0x04 | 0x02);
    EXPECT_EQ(c->projection, 0);
    // The seventh camera value is the field of view. A static one keeps projection 0 and stores 60
    // as a float.
    EXPECT_FLOAT_EQ(c->camera[6].f, 60.0f);
    EXPECT_EQ(c->camera[7].slot, 8);
    EXPECT_FLOAT_EQ(c->camera[8].f, 1.33f);
    // Clip id 7 counts once on scene slot 7.
    EXPECT_EQ(d.demo()->scenes->refcount[6], 1);
    EXPECT_EQ(d.demo()->lights->refcount[1], 1);
    EXPECT_EQ(d.demo()->variables->refcount[98], 0);  // the tenth camera child is ignored
}

TEST(LoaderScene, FieldOfViewKinds) {
    struct Case {
        const char* type;
        uint8_t projection;
        int32_t bits;
    } cases[] = {{"ortographic", 1, 0}, {"dynamic", 2, 17}, {"orthographic", 0, 0x41880000}};
    for (const Case& c : cases) {
        LtDemo d(lt_doc("<s><Track2>" + clip(0, 10, "", camera(c.type, "17")) + "</Track2></s>"));
        d.run();
        Clip* clip1 = clip_at(d, 1, 1);
        EXPECT_EQ(clip1->projection, c.projection) << c.type;
        EXPECT_EQ(clip1->camera[6].slot, c.bits) << c.type;
        // The field-of-view kind goes into projection rather than dynamic_mask, so the mask is the
        // same in every case.
        EXPECT_EQ(clip1->dynamic_mask, 0x40 | 0x10 | 0x04 | 0x02);
    }
}

TEST(LoaderScene, RtexReadOnlyForTargets) {
    // rtex is read only for types 1, 2, 3 and 5.
    for (int type = 0; type <= 6; ++type) {
        LtDemo d(
            lt_doc("<s><Track1><c type=\"" + std::to_string(type) + "\" rtex=\"5\">" + camera() + "</c></Track1></s>"));
        d.run();
        bool read = type == 1 || type == 2 || type == 3 || type == 5;
        EXPECT_EQ(clip_at(d, 0, 1)->rtex, read ? 5 : 0) << type;
    }
    // A type 4 clip with no rtex still places its length.
    LtDemo d(lt_doc("<s><Track1><c type=\"4\" length=\"10\">" + camera() + "</c></Track1></s>"));
    d.run();
    EXPECT_EQ(clip_at(d, 0, 1)->rtex, 0);
    EXPECT_EQ(clip_at(d, 0, 1)->end_time, 10u);
}

TEST(LoaderScene, ShortCameraAndFullTrack) {
    // The first clip has one dynamic value, the second has no attributes at all, and 260 clips of
    // length 100 follow.
    std::string clips = "<c length=\"5\">" + v("dynamic", "3") + "</c><c/>";
    for (int i = 0; i < 260; ++i) clips += "<c length=\"100\"/>";
    LtDemo d(lt_doc("<s><Track5>" + clips + "</Track5></s>"));
    d.run();
    Timeline* t = d.demo()->timeline;
    ASSERT_EQ(t->clips[4]->count, 255);
    Clip* first = clip_at(d, 4, 1);
    // Value 0 maps to the top bit of the mask, and values that were not given stay 0.
    EXPECT_EQ(first->dynamic_mask, 0x80);
    EXPECT_EQ(first->camera[0].slot, 3);
    EXPECT_EQ(first->camera[1].slot, 0);
    // 255 clips are kept: the first two add 5 + 0, and 253 clips of 100 follow, so the track ends
    // at 25305.
    EXPECT_EQ(t->track_end[4], 5u + 253u * 100u);
    // Every index entry stays below 255, within the clip positions 0 to 254.
    for (int c = 0; c < TIMELINE_SECONDS; ++c) EXPECT_LT(t->second_index[4][c], 255) << c;
}

}  // namespace
