// The description records of a demo, one type per node type. Records refer
// to one another by 1-based pool slots (0 = none).
#pragma once
#include <cstdint>
#include "database/pool.h"

// An animated value: a float, or (with its dynamic flag) a Variable slot.
union AnimValue {
    float f;
    int32_t slot;
};

struct Layer {
    int32_t type;
    char name[32];
    float params[25];
    uint8_t* pixels;  // 256 x 256 RGB, owned
};

enum : uint8_t { TEXNODE_DONE = 0, TEXNODE_READY = 1, TEXNODE_WAITING = 2 };

struct ProceduralTexture {
    uint8_t type;
    char name[35];
    int32_t layer_id;
    float params[9];
    int32_t input1;
    int32_t input2;
    uint8_t output_count;
    uint32_t outputs[255];
    uint8_t* pixels;  // owned, made by the graph evaluation
    uint32_t texture;
    uint8_t texture_format;
    uint8_t texture_filter;
    uint8_t node_state;
    int32_t xpos, ypos;
};

struct Effect2D {
    char name[32];
    uint8_t type;
    uint16_t width, height;
    uint8_t bpp;
    uint16_t params[32];  // Variable slots; the first 0 ends the list
    uint32_t texture;
    uint8_t texture_format;
    uint8_t texture_filter;
    uint32_t pbo;
    uint32_t last_time;
    void* state_cell;  // generator state, owned
};

struct Bitmap {
    char filename[32];
    int32_t width, height, components;
    uint32_t texture;
    uint32_t depth_buffer;
    uint8_t texture_format;
    uint8_t texture_filter;
    uint8_t* pixels;   // kept only with keep_pixels
    uint64_t counted;  // what its texture and depth buffer count for in the budget
};

enum { CUBE_XP = 0, CUBE_XN, CUBE_YP, CUBE_YN, CUBE_ZP, CUBE_ZN };

struct CubeFace {
    char name[32];
    uint8_t* pixels;
};

struct Cubemap {
    char name[32];
    int32_t width, height, components;
    uint32_t texture;
    uint32_t depth_buffer;
    uint8_t texture_format;
    uint8_t texture_filter;
    CubeFace faces[6];  // xp, xn, yp, yn, zp, zn
};

enum : uint8_t { VTTEX_PROCEDURAL = 0, VTTEX_BITMAP = 1, VTTEX_EFFECT2D = 2, VTTEX_CUBEMAP = 3 };

struct VTTexture {
    uint8_t type;
    int32_t id;
};

// The record of a Model node; also embedded in every Genmesh.
struct Mesh {
    char filename[32];
    uint8_t* mesh_data;  // the inflated model block; the arrays point into it
    uint16_t vertex_count;
    uint32_t index_count;
    float* positions;
    float* uv1;
    float* uv2;
    float* uv3;
    uint8_t uv_sets;
    float* normals;
    uint16_t* indices;
    uint16_t* line_indices;  // cached wireframe list, owned
    uint32_t vbo_positions, vbo_uv1, vbo_uv2, vbo_uv3, vbo_normals, vbo_indices;
    float* centroid;  // cached by the push manipulator, owned
};

struct Variable {
    char name[32];
    uint8_t type;
    uint8_t segment_count;
    uint8_t segment_type[16];
    uint32_t segment_length[16];
    float segment_params[16][24];
    uint8_t loop_type;
    float loop_begin, loop_end;
    float cache_value;
    int32_t cache_time;
};

struct Light {
    char name[32];
    AnimValue values[9];  // ambient rgb, diffuse rgb, position xyz
    uint16_t dynamic_mask;
};

enum { FONT_GLYPHS = 87 };

struct Font {
    char name[32];
    uint16_t model[FONT_GLYPHS];
    uint16_t material[FONT_GLYPHS];
    int32_t bitmap[FONT_GLYPHS];
    float offset[FONT_GLYPHS];
    float width[FONT_GLYPHS];
};

struct Genmesh {
    char name[32];
    uint8_t type;
    uint16_t params[32];  // Variable slots, 0 = none
    void* state_cell;     // generator state, owned
    Mesh mesh;
};

// One shader program of a Material.
struct GlslProgram {
    char** vertex_text;  // holder: one text pointer, as glShaderSource takes it
    char** fragment_text;
    uint32_t vertex_length;
    uint32_t fragment_length;
    char info_log[512];
    uint32_t vertex_shader;
    uint32_t fragment_shader;
    uint32_t program;
    uint32_t shared_from;  // Material slot whose program is drawn instead; 0 = own
    int32_t modelmatrix_location;
    int32_t viewmatrix_location;
    int32_t projection_location;
    int32_t modelview_location;
    int32_t position_location;
    int32_t texcoord_in_locations[3];
    int32_t normal_matrix_location;
    int32_t texture_matrix_location;
    int32_t normal_location;
    int32_t uniform_variables[24];
    int32_t uniform_locations[24];
    int32_t light_position_locations[2];
    uint8_t linked;  // 1 once compile and link succeeded
};

struct Material;

// A Material's fixed-function pass plan.
struct Multipass {
    uint8_t single;
    uint8_t pass_count;
    Material* pass[2];
};

struct Material {
    char name[32];
    uint8_t backface_culling;
    uint8_t depth_test;
    uint8_t normalization;
    uint8_t wireframe;
    uint8_t blend_function;
    uint8_t fogtype;
    uint8_t red_dynamic, green_dynamic, blue_dynamic, alpha_dynamic;
    uint8_t linewidth_dynamic, fogstart_dynamic, fogend_dynamic;
    AnimValue red, green, blue, alpha;
    AnimValue linewidth;
    AnimValue fogstart, fogend;
    uint32_t light1, light2;
    uint32_t texture1, texture2, texture3;
    uint32_t fogcolor;
    uint8_t wrapmode[3];
    uint8_t cgenmode[3];
    uint8_t rotation[3];
    uint8_t function[3];
    Multipass* multipass;    // owned
    GlslProgram* generated;  // owned
    GlslProgram custom;
    uint8_t enable_glsl;
};

struct Scene {
    char name[32];
    HandlePool8* objects;  // SceneObject, owned
};

struct Manipulator {
    uint8_t type;
    uint16_t model;
    uint8_t model_type;
    uint8_t dynamic_mask[2];  // value j: bit (0x80 >> j % 8) of byte j / 8
    AnimValue values[16];
};

enum : uint8_t { OBJECT_MODEL = 0, OBJECT_GENMESH = 1, OBJECT_TEXT = 2 };
enum : uint16_t { OBJECT_BILLBOARD = 0x200 };

struct SceneObject {
    char name[32];
    uint8_t type;
    uint16_t object;
    uint16_t material;
    AnimValue values[9];    // position xyz, rotation xyz (degrees), scale xyz
    uint16_t dynamic_mask;  // bit i: value i is a Variable; bit 9 billboard
    uint16_t font;
    char text[32];
    uint16_t visibility;
    float time_offset;
    uint8_t manipulator_count;
    Manipulator manipulators[7];
};

enum : uint8_t { CLIP_CLEAR_COLOR = 0x01, CLIP_CLEAR_Z = 0x02, CLIP_FREE_MOVE = 0x04 };

struct Clip {
    uint16_t id;
    uint32_t space_before;
    uint32_t offset;
    uint32_t length;
    uint8_t type;
    uint16_t rtex;
    AnimValue camera[9];   // position xyz, rotation xyz, fov, far, aspect
    uint8_t dynamic_mask;  // values 0-5: 0x80 >> k; value 7: 0x02; value 8: 0x01
    uint8_t projection;
    uint16_t clearcolor;
    uint32_t end_time;
    uint8_t clip_bits;
};
