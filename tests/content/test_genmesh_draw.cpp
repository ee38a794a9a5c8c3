// A Genmesh object drawn through the scene drawing: its mesh is rebuilt
// from its parameters before the draw.
#include <gtest/gtest.h>

#include "content/genmesh.h"
#include "vt_scene_fixture.h"

TEST(GenmeshDraw, ConeObjectIsRebuiltAndDrawn) {
    for (uint8_t glsl : {1, 0}) {
        SCOPED_TRACE(glsl ? "GLSL path" : "fixed-function path");
        SceneRig r;
        ASSERT_TRUE(r.open(glsl));
        Genmesh* g = nullptr;
        const uint16_t slot = vt_test_add<Genmesh>(r.demo->genmeshes, &g);
        g->type = GENMESH_CONE;
        g->params[0] = r.add_constant(32.0f);       // sides
        g->params[1] = r.add_constant(1.5f);        // slant length
        g->params[2] = r.add_constant(0.7853982f);  // 45 degrees: rim radius and height 1.06
        genmesh_create(g->type, &g->state_cell, &g->mesh);
        ASSERT_EQ(g->mesh.vertex_count, 0);
        r.add_object(OBJECT_GENMESH, slot, r.add_material(1, 1, 1));
        r.draw(10);
        EXPECT_EQ(g->mesh.vertex_count, 33);
        EXPECT_EQ(g->mesh.index_count, 96u);
        // Seen from +z: the apex at the origin, the rim at y = -1.06.
        EXPECT_TRUE(rgb_near(r.at(0.0f, -0.9f), 255, 255, 255));
        EXPECT_TRUE(rgb_near(r.at(0.6f, -0.9f), 255, 255, 255));
        EXPECT_TRUE(rgb_near(r.at(0.0f, 0.3f), 0, 0, 0));
        EXPECT_TRUE(rgb_near(r.at(0.0f, -1.3f), 0, 0, 0));
        EXPECT_TRUE(rgb_near(r.at(1.4f, -0.9f), 0, 0, 0));
        genmesh_free(g->type, &g->state_cell, &g->mesh);
    }
}
