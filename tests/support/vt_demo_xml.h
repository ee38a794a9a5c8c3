// Pieces of demo descriptions as text, and a unit quad model block, for
// tests that load small demos through the loader.
#pragma once
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

inline std::string vx_num(float v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

inline std::string vx_static(float v) { return "<V type=\"static\" value=\"" + vx_num(v) + "\"/>"; }

// A Light: ambient black, diffuse (r, g, b), at (x, y, z).
inline std::string vx_light(float r, float g, float b, float x = 0, float y = 0, float z = 0) {
    return "<Light name=\"l\"><A>" + vx_static(0) + vx_static(0) + vx_static(0) + "</A><D>" + vx_static(r) +
           vx_static(g) + vx_static(b) + "</D><P>" + vx_static(x) + vx_static(y) + vx_static(z) + "</P></Light>";
}

struct VxCamera {
    float x = 0, y = 0, z = 0, rx = 0, ry = 0, rz = 0, fov = 90, far_plane = 100, aspect = 1;
    bool orthographic = false;
};

// Track 1 holding one clip of `length` centiseconds (the scene of the
// description's resources, default camera values).
inline std::string vx_clip_track(int length) {
    std::string clip = "<Track1><Clip id=\"1\" space_before=\"0\" length=\"" + std::to_string(length) +
                       "\" offset=\"0\" type=\"0\" clearcolor=\"0\" clearcolorbuffer=\"1\" clearzbuffer=\"1\" "
                       "allowfreemove=\"0\">";
    const char* values[9] = {"0", "0", "0", "0", "0", "0", "60", "200", "1.777778"};
    for (const char* v : values) clip += std::string("<V type=\"static\" value=\"") + v + "\"/>";
    return clip + "</Clip></Track1>";
}

// A clip with its nine camera values; clears colour and depth.
inline std::string vx_clip(int id, int space_before, int length, int type, int rtex, int clearcolor,
                           const VxCamera& c = VxCamera()) {
    std::string s = "<Clip id=\"" + std::to_string(id) + "\" space_before=\"" + std::to_string(space_before) +
                    "\" length=\"" + std::to_string(length) + "\" offset=\"0\" type=\"" + std::to_string(type) +
                    "\" rtex=\"" + std::to_string(rtex) + "\" clearcolor=\"" + std::to_string(clearcolor) +
                    "\" clearcolorbuffer=\"1\" clearzbuffer=\"1\" allowfreemove=\"0\">";
    const float v[6] = {c.x, c.y, c.z, c.rx, c.ry, c.rz};
    for (float f : v) s += vx_static(f);
    s += c.orthographic ? "<V type=\"ortographic\" value=\"0\"/>" : vx_static(c.fov);
    s += vx_static(c.far_plane) + vx_static(c.aspect) + "</Clip>";
    return s;
}

// A Model object at (x, y, z) with rotation (rx, ry, rz) and scale s.
inline std::string vx_object(int model, int material, float x, float y, float z, float rx = 0, float ry = 0,
                             float rz = 0, float s = 1) {
    std::string o = "<Object name=\"o\" type=\"0\" object=\"" + std::to_string(model) + "\" material=\"" +
                    std::to_string(material) + "\" font=\"0\" text=\"\">";
    const float v[9] = {x, y, z, rx, ry, rz, s, s, s};
    for (float f : v) o += vx_static(f);
    return o + "<Visibility value=\"0\"/><TimeOffset value=\"0\"/><Billboard value=\"0\"/></Object>";
}

// An unlit, opaque Material of colour (r, g, b), optionally textured by a
// VTTexture on unit 0 (colour x texture).
inline std::string vx_material(float r, float g, float b, int texture = 0) {
    std::string m = "<Material name=\"m\"><depth_test value=\"0\"/><blend_function value=\"2\"/>";
    m += "<red type=\"static\" value=\"" + vx_num(r) + "\"/><green type=\"static\" value=\"" + vx_num(g) +
         "\"/><blue type=\"static\" value=\"" + vx_num(b) + "\"/><alpha type=\"static\" value=\"1\"/>";
    if (texture)
        m += "<texture1 value=\"" + std::to_string(texture) +
             "\" wrapmode=\"1\" cgenmode=\"0\" rotation=\"0\" function=\"0\"/>";
    return m + "</Material>";
}

inline std::string vx_demo(const std::string& resources, const std::string& timeline) {
    return "<Demo title=\"t\" enable_texture_combiners=\"1\"><Resources>" + resources + "</Resources><Timeline>" +
           timeline + "</Timeline></Demo>";
}

// A quad from (-1, -1, 0) to (1, 1, 0) facing +Z, texture coordinates 0..1:
// n = 4, one coordinate set, two triangles.
inline std::vector<uint8_t> vx_quad_model() {
    const float pos[12] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
    const float uv[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    const float normal[12] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    const uint16_t idx[6] = {0, 1, 2, 2, 1, 3};
    std::vector<uint8_t> b = {4, 0, 1, 0};
    auto put = [&b](const void* p, size_t n) {
        const uint8_t* c = static_cast<const uint8_t*>(p);
        b.insert(b.end(), c, c + n);
    };
    put(pos, sizeof pos);
    put(uv, sizeof uv);
    put(normal, sizeof normal);
    put(idx, sizeof idx);
    return b;
}
