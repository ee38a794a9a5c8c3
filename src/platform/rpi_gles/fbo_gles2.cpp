// The one framebuffer object of the render targets and their depth
// renderbuffers, through OpenGL ES 2's core calls.
#include "render/gfx.h"
#include "vtgl.h"

// The one framebuffer name every render target shares; it stays 0 until fbo_create runs, so
// fbo_attach needs that call first.
static GLuint gfx_fbo = 0;

void fbo_create() { glGenFramebuffers(1, &gfx_fbo); }

// The framebuffer is left bound, so drawing goes to the texture and its depth renderbuffer until
// fbo_unbind.
void fbo_attach(uint32_t texture, uint32_t renderbuffer, uint32_t target) {
    glBindFramebuffer(GL_FRAMEBUFFER, gfx_fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, texture, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, renderbuffer);
}

void fbo_unbind() { glBindFramebuffer(GL_FRAMEBUFFER, 0); }

// A name is made only while *name is 0, so a later call reuses it and only reallocates its storage
// at the new size.
void fbo_depth_buffer(uint32_t* name, int32_t width, int32_t height) {
    if (*name == 0) {
        GLuint made = 0;
        glGenRenderbuffers(1, &made);
        *name = made;
    }
    glBindRenderbuffer(GL_RENDERBUFFER, *name);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, width, height);
}

// Zeroed either way, so the next fbo_depth_buffer makes a fresh name.
void fbo_delete_depth_buffer(uint32_t* name) {
    if (*name) glDeleteRenderbuffers(1, name);
    *name = 0;
}
