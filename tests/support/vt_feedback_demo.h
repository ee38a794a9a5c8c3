// Packages whose scenes sample the render target they draw into (a
// feedback effect): each frame adds onto the target's last picture, drawn
// smaller and turned, so that its first frames show every trace a load or
// an earlier frame left in the target's texture.
#pragma once
#include <stb_image_write.h>

#include <cstdint>
#include <string>
#include <vector>

#include "vt_demo_xml.h"
#include "vt_test.h"

struct VxFeedbackCase {
    const char* name;
    int filter;       // the Bitmap's texture_filter
    int target_type;  // 1 Bitmap, 2 half-window Bitmap, 3 Cubemap
    bool read_first;  // the window shows the target before it is drawn
    int start = 0;    // centiseconds before the target's clip: time 0 draws the window alone
};

// Mipmapped and linear Bitmap targets, a target shown before it is drawn,
// a half-window target, a Cubemap target, and a Bitmap target first drawn
// after time 0, with drawing states that time 0 does not use.
inline std::vector<VxFeedbackCase> vx_feedback_cases() {
    return {{"mipmapped", 2, 1, false},   {"linear", 1, 1, false},  {"read-first", 2, 1, true},
            {"half-window", 2, 2, false}, {"cubemap", 1, 3, false}, {"later", 1, 1, false, 30}};
}

// RGB rows, top to bottom, as a PNG file.
inline std::vector<uint8_t> vx_rgb_png(int width, int height, const std::vector<uint8_t>& rgb) {
    std::vector<uint8_t> out;
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            auto* o = static_cast<std::vector<uint8_t>*>(context);
            o->insert(o->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        },
        &out, width, height, 3, rgb.data(), width * 3);
    return out;
}

// A side x side RGB image whose levels differ from its first: stripes and a
// ramp.
inline std::vector<uint8_t> vx_feedback_png(int side) {
    std::vector<uint8_t> px(static_cast<size_t>(side) * side * 3);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            uint8_t* p = &px[(static_cast<size_t>(y) * side + x) * 3];
            p[0] = static_cast<uint8_t>(((x / 2 + y / 3) & 1) ? 230 : 20);
            p[1] = static_cast<uint8_t>(x * 255 / side);
            p[2] = static_cast<uint8_t>(((x ^ y) & 4) ? 200 : 60);
        }
    return vx_rgb_png(side, side, px);
}

inline std::string vx_replaced(std::string s, const std::string& from, const std::string& to) {
    size_t at = s.find(from);
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
}

// The demo: Material 1 shows the target (texture1 through VTTexture 1, a
// cube reflection for a Cubemap), Material 2 a flat colour. Scene 1, drawn
// into the target without a colour clear, holds the target's picture turned
// and smaller over a spinning coloured quad (a half-window target's: the
// quad alone, cleared); scene 2 shows it on the window.
inline std::string vx_feedback_demo(const VxFeedbackCase& c, int length = 1000) {
    const bool cube = c.target_type == 3;
    std::string r = vx_light(0.1f, 0.1f, 0.2f) + "<Model filename=\"quad\"/>";
    const std::string filter = std::to_string(c.filter);
    if (cube)
        r += "<Cubemap name=\"c\" texture_format=\"0\" texture_filter=\"" + filter +
             "\" xp=\"f.png\" xn=\"f.png\" yp=\"f.png\" yn=\"f.png\" zp=\"f.png\" zn=\"f.png\"/>"
             "<VTTexture type=\"3\" id=\"1\"/>";
    else
        r += "<Bitmap filename=\"f.png\" texture_format=\"0\" texture_filter=\"" + filter +
             "\"/><VTTexture type=\"1\" id=\"1\"/>";
    std::string shown = vx_material(1, 1, 1, 1);
    if (cube) shown = vx_replaced(shown, "cgenmode=\"0\"", "cgenmode=\"2\"");
    r += shown + vx_material(0.9f, 0.5f, 0.1f);
    VxCamera ortho;
    ortho.orthographic = true;
    // The turn of the coloured quad follows the clip's time.
    std::string spin = vx_object(1, 2, 0.5f, 0.5f, 0.1f, 0, 0, 0, 0.2f);
    spin = vx_replaced(spin, vx_static(0) + vx_static(0.2f), "<V type=\"dynamic\" value=\"1\"/>" + vx_static(0.2f));
    r += "<Variable name=\"spin\" type=\"0\" loop_type=\"0\" loop_begin=\"0\" loop_end=\"0\">"
         "<Segment type=\"1\" length=\"100000\"><p>0.9</p><p>0</p></Segment></Variable>";
    // A half-window target gets new storage at its first frame, whose
    // pixels GL leaves undefined until drawn (drivers differ): its scene is
    // drawn after a colour clear and does not sample it.
    const bool half = c.target_type == 2;
    r += "<Scene name=\"into\">" + (half ? std::string() : vx_object(1, 1, 0.5f, 0.5f, 0, 0, 0, 9, 0.47f)) + spin +
         "</Scene>";
    // A Cubemap is shown by a quad before a perspective camera: its
    // reflections look into the +Z face.
    r += "<Scene name=\"show\">" +
         (cube ? vx_object(1, 1, 0, 0, -1, 0, 0, 0, 1) : vx_object(1, 1, 0.5f, 0.5f, 0, 0, 0, 0, 0.5f)) + "</Scene>";
    // A Cubemap's faces look out from the camera: the scene lies 2 before
    // the one facing +Z, which the window's quad reflects.
    VxCamera into_camera = ortho;
    if (cube) {
        into_camera = VxCamera();
        into_camera.x = into_camera.y = 0.5f;
        into_camera.z = -2;
    }
    std::string into = vx_clip(1, c.start, length - c.start, c.target_type, 1, 1, into_camera);
    if (!half) into = vx_replaced(into, "clearcolorbuffer=\"1\"", "clearcolorbuffer=\"0\"");
    std::string show = vx_clip(2, 0, length, 0, 0, 1, cube ? VxCamera() : ortho);
    std::string timeline = c.read_first ? "<Track1>" + show + "</Track1><Track2>" + into + "</Track2>"
                                        : "<Track1>" + into + "</Track1><Track2>" + show + "</Track2>";
    return vx_demo(r, timeline);
}

inline const char* vx_feedback_loading() {
    return "<Demo title=\"loading\"><Resources><Light name=\"l\"/></Resources><Timeline><Track1>"
           "<Clip id=\"0\" space_before=\"0\" length=\"100\" offset=\"0\" type=\"0\" clearcolor=\"0\"/>"
           "</Track1></Timeline></Demo>";
}

// The case's package at path; its clips last length centiseconds.
inline bool vx_write_feedback_package(const std::string& path, const VxFeedbackCase& c, int length = 1000) {
    return vt_test_write_package(path, {{"loading.xmlz", vt_test_compress_entry(std::string(vx_feedback_loading()))},
                                        {"demo.xmlz", vt_test_compress_entry(vx_feedback_demo(c, length))},
                                        {"quad", vt_test_compress_entry(vx_quad_model())},
                                        {"f.png", vx_feedback_png(64)}});
}

// A draw that samples the texture it draws into reads pixels that other
// threads of the software driver may be writing: its runs draw on one.
inline const char* vx_feedback_env() { return "LP_NUM_THREADS=1"; }

// The first demo frames the feedback tests draw (centiseconds).
inline std::vector<std::string> vx_feedback_times() { return {"0", "1", "2", "37", "74"}; }
