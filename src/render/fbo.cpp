// The one framebuffer object of the render targets and their depth
// renderbuffers, through EXT_framebuffer_object.
#include "render/gfx.h"
#include "vtgl.h"

// Name of the one framebuffer object; 0 until fbo_create, and fbo_attach binds whatever it holds.
static GLuint gfx_fbo = 0;

void fbo_create() { glGenFramebuffersEXT(1, &gfx_fbo); }

void fbo_attach(uint32_t texture, uint32_t renderbuffer, uint32_t target) {
    // Left bound, so drawing goes to the texture until fbo_unbind binds 0, the window's
    // framebuffer.
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, gfx_fbo);
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, target, texture, 0);
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, renderbuffer);
}

void fbo_unbind() { glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0); }

void fbo_depth_buffer(uint32_t* name, int32_t width, int32_t height) {
    // A name of 0 means no renderbuffer yet; an existing one is kept and only its storage is
    // replaced.
    if (*name == 0) {
        GLuint made = 0;
        glGenRenderbuffersEXT(1, &made);
        *name = made;
    }
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, *name);
    glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT16, width, height);
}

void fbo_delete_depth_buffer(uint32_t* name) {
    // Skipped when the delete entry point is absent, but *name is zeroed either way.
    if (*name && glDeleteRenderbuffersEXT) glDeleteRenderbuffersEXT(1, name);
    *name = 0;
}
