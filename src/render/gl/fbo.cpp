// The one framebuffer object of the render targets and their depth
// renderbuffers, through the GL API's framebuffer entry points (vtgl.h).
#include "render/gfx.h"
#include "vtgl.h"

static GLuint gfx_fbo = 0;

void fbo_create() { vtgl_gen_framebuffers(1, &gfx_fbo); }

void fbo_attach(uint32_t texture, uint32_t renderbuffer, uint32_t target) {
    vtgl_bind_framebuffer(gfx_fbo);
    vtgl_framebuffer_texture_2d(target, texture);
    vtgl_framebuffer_depth(renderbuffer);
}

void fbo_unbind() { vtgl_bind_framebuffer(0); }

void fbo_detach() {
    if (!gfx_fbo) return;
    fbo_attach(0, 0, GL_TEXTURE_2D);
    fbo_unbind();
}

void fbo_depth_buffer(uint32_t* name, int32_t width, int32_t height) {
    if (*name == 0) {
        GLuint made = 0;
        vtgl_gen_renderbuffers(1, &made);
        *name = made;
    }
    vtgl_bind_renderbuffer(*name);
    vtgl_renderbuffer_storage(GL_DEPTH_COMPONENT16, width, height);
}

void fbo_delete_depth_buffer(uint32_t* name) {
    if (*name) vtgl_delete_renderbuffers(1, name);
    *name = 0;
}
