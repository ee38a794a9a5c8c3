// A demo loaded through the loader for frame tests: a package of one
// description and the unit quad model ("quad"), written to a scratch folder
// and loaded to its end in a hidden 64 x 64 window, the graphics state as
// the player sets it before the first frame.
#pragma once
#include <cstdio>
#include <string>

#include "database/loader/loader_internal.h"
#include "render/gfx.h"
#include "render/render.h"
#include "vt_demo_xml.h"
#include "vt_test.h"

struct VtLoadedDemo {
    VtGl gl = {};
    FILE* file = nullptr;
    DemoLoad load = {};
    GlCaps caps = vt_test_full_caps();
    ViewportRect vp = {0, 0, 64, 64};
    uint8_t use_glsl = 0;

    VtLoadedDemo() = default;
    VtLoadedDemo(const VtLoadedDemo&) = delete;
    VtLoadedDemo& operator=(const VtLoadedDemo&) = delete;

    // On the GLSL path (without the combiner extension) or the texture
    // combiners', render targets through framebuffer objects when fbo is set.
    bool open_demo(const std::string& xml, uint8_t glsl, uint8_t fbo = 1) {
        if (!vt_test_gl_open(&gl, 64, 64)) return false;
        caps.fbo = fbo;
        use_glsl = glsl;
        if (glsl) caps.nv_combine4 = 0;
        gfx_init();
        gfx_default_state(caps.fbo, use_glsl, &vp);
        render_state = RenderState{};
        std::string path = vt_test_tmpdir() + "/demo.dpk";
        if (!vt_test_write_package(
                path, {{"demo.xmlz", vt_test_compress_entry(xml)}, {"quad", vt_test_compress_entry(vx_quad_model())}}))
            return false;
        file = std::fopen(path.c_str(), "rb");
        loader_open_entry(file, "demo.xmlz", &load);
        for (int i = 0; i < 1000; ++i)
            if (loader_step(file, &load, &caps, use_glsl, 0, 1) == 100) break;
        return load.demo != nullptr;
    }

    ~VtLoadedDemo() {
        if (load.demo) loader_free_demo(load.root, load.demo, &caps);
        if (file) std::fclose(file);
        if (gl.context) {
            gfx_shutdown();
            vt_test_gl_close(&gl);
        }
    }
};
