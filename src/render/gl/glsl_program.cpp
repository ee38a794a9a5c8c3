// GLSL programs: compiling and linking a Material's program, looking up the
// locations the renderer feeds, and sharing one program between Materials
// whose generated texts are equal.
#include <cstdlib>
#include <cstring>

#include "render/glsl.h"
#include "render/material.h"
#include "vtgl.h"

namespace {

// Hands one shader its text, after the API's prelude when there is one; a
// missing text compiles as an empty one.
void source_and_compile(GLuint shader, char** holder, uint32_t length, const char* prelude) {
    static const char empty[1] = {0};
    const GLchar* texts[2] = {prelude, holder && *holder ? *holder : empty};
    // Length -1 tells GL the prelude is NUL-terminated; the body passes its stored length, or 0
    // with the empty text when there is none, so a body needs no terminator.
    GLint lengths[2] = {-1, holder && *holder ? static_cast<GLint>(length) : 0};
    // With an empty prelude only the body is handed over, as a one-string source.
    if (prelude[0])
        glShaderSource(shader, 2, texts, lengths);
    else
        glShaderSource(shader, 1, &texts[1], &lengths[1]);
    glCompileShader(shader);
}

// True only when GL reports that the shader's last compile succeeded.
bool compiled(GLuint shader) {
    GLint status = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    return status == GL_TRUE;
}

// Called with the program current: glUniform1i below sets each used sampler to its unit on the
// current program, Texture0 to unit 0 and so on.
void locate(const Material* m, GlslProgram* p) {
    GLuint prog = p->program;
    p->modelmatrix_location = glGetUniformLocation(prog, "Modelmatrix");
    p->viewmatrix_location = glGetUniformLocation(prog, "Viewmatrix");
    p->projection_location = glGetUniformLocation(prog, "Projection");
    p->modelview_location = glGetUniformLocation(prog, "Modelview");
    p->position_location = glGetAttribLocation(prog, "Position");
    const uint32_t slots[3] = {m->texture1, m->texture2, m->texture3};
    static const char* const texcoord_names[3] = {"TexCoordIn1", "TexCoordIn2", "TexCoordIn3"};
    static const char* const sampler_names[3] = {"Texture0", "Texture1", "Texture2"};
    for (int k = 0; k < 3; ++k) {
        if (!slots[k]) continue;
        // Units whose coordinates are generated keep the -1 that glsl_clear_locations set.
        if (m->cgenmode[k] == TEXGEN_NONE) p->texcoord_in_locations[k] = glGetAttribLocation(prog, texcoord_names[k]);
        glUniform1i(glGetUniformLocation(prog, sampler_names[k]), k);
    }
    p->normal_matrix_location = glGetUniformLocation(prog, "NormalMatrix");
    p->normal_location = glGetAttribLocation(prog, "Normal");
    p->texture_matrix_location = glGetUniformLocation(prog, "TextureMatrix");
    // Names with no active uniform give -1, which the apply step checks before setting a value.
    for (int k = 0; k < 24; ++k) p->uniform_locations[k] = glGetUniformLocation(prog, glsl_uniform_names[k]);
    p->light_position_locations[0] = glGetUniformLocation(prog, "LightPosition1");
    p->light_position_locations[1] = glGetUniformLocation(prog, "LightPosition2");
}

// A null holder gives null text, so callers can skip Materials with no text.
const char* text_of(char** holder) { return holder ? *holder : nullptr; }

}  // namespace

// Every location -1, the value GL returns for names a program lacks and the one the apply step
// tests for unused inputs.
void glsl_clear_locations(GlslProgram* p) {
    p->modelmatrix_location = -1;
    p->viewmatrix_location = -1;
    p->projection_location = -1;
    p->modelview_location = -1;
    p->position_location = -1;
    for (int k = 0; k < 3; ++k) p->texcoord_in_locations[k] = -1;
    p->normal_matrix_location = -1;
    p->texture_matrix_location = -1;
    p->normal_location = -1;
    for (int k = 0; k < 24; ++k) p->uniform_locations[k] = -1;
    p->light_position_locations[0] = -1;
    p->light_position_locations[1] = -1;
}

// GLSL_GENERATED picks the Material's generated program, which may be null; any other selector
// picks its custom one.
void glsl_compile(Material* material, int selector) {
    if (!material) return;
    GlslProgram* p = selector == GLSL_GENERATED ? material->generated : &material->custom;
    if (!p) return;
    // info_log ends up as 'VS:', the vertex log, a newline and 'FS:', then the fragment log.
    std::memset(p->info_log, 0, sizeof p->info_log);
    p->linked = 0;

    if (!p->vertex_shader) p->vertex_shader = glCreateShader(GL_VERTEX_SHADER);
    source_and_compile(p->vertex_shader, p->vertex_text, p->vertex_length, "");
    std::memcpy(p->info_log, "VS:", 3);
    GLsizei n = 0;
    // A buffer of 250 holds at most 249 characters and a terminator; n counts only the characters,
    // clamped to 0..249, so the FS marker follows the vertex text exactly.
    glGetShaderInfoLog(p->vertex_shader, 250, &n, p->info_log + 3);
    if (n < 0) n = 0;
    if (n > 249) n = 249;
    std::memcpy(p->info_log + n + 3, "\nFS:", 4);

    // Shader objects are made once and reused on each recompile.
    if (!p->fragment_shader) p->fragment_shader = glCreateShader(GL_FRAGMENT_SHADER);
    source_and_compile(p->fragment_shader, p->fragment_text, p->fragment_length, vtgl_fragment_prelude);
    glGetShaderInfoLog(p->fragment_shader, 250, nullptr, p->info_log + n + 7);
    p->info_log[sizeof p->info_log - 1] = 0;

    if (!p->program) {
        p->program = glCreateProgram();
    } else {
        // Detached first because attaching a shader already attached to this program is a GL
        // error.
        glDetachShader(p->program, p->vertex_shader);
        glDetachShader(p->program, p->fragment_shader);
    }
    glAttachShader(p->program, p->vertex_shader);
    glAttachShader(p->program, p->fragment_shader);
    // Compatibility contexts draw only when attribute 0 is fed.
    glBindAttribLocation(p->program, 0, "Position");
    // The attribute binding above takes effect with this link.
    glLinkProgram(p->program);

    // Link status is read only when both shaders compiled.
    bool ok = p->program && compiled(p->vertex_shader) && compiled(p->fragment_shader);
    if (ok) {
        GLint status = GL_FALSE;
        glGetProgramiv(p->program, GL_LINK_STATUS, &status);
        ok = status == GL_TRUE;
    }
    // Cleared on every outcome, so no location from an earlier link survives a failed one.
    glsl_clear_locations(p);
    if (!ok) {
        // Unusable: nothing of it is current and every location stays -1.
        glUseProgram(0);
        return;
    }
    // Made current before locate, whose sampler settings apply to the current program.
    glUseProgram(p->program);
    p->linked = 1;
    locate(material, p);
}

uint16_t glsl_find_shared(const HandlePool* materials, const Material* material) {
    // 0 means nothing to share: no pool, no Material, no generated program or a missing text.
    if (!materials || !material || !material->generated) return 0;
    const GlslProgram* own = material->generated;
    const char* own_vertex = text_of(own->vertex_text);
    const char* own_fragment = text_of(own->fragment_text);
    if (!own_vertex || !own_fragment) return 0;
    for (uint32_t p = 1; p <= materials->count; ++p) {
        const Material* other = pool_item_at<Material>(p, materials);
        if (!other || other == material) continue;
        const GlslProgram* g = other->generated;
        // Programs that already share another are skipped, so a returned slot always holds a
        // program with its own shaders.
        if (!g || g->shared_from != 0) continue;
        // Equal lengths are checked first, then the texts are compared up to those lengths.
        if (g->fragment_length != own->fragment_length || g->vertex_length != own->vertex_length) continue;
        const char* vertex = text_of(g->vertex_text);
        const char* fragment = text_of(g->fragment_text);
        if (!vertex || !fragment) continue;
        if (std::strncmp(vertex, own_vertex, own->vertex_length) != 0) continue;
        if (std::strncmp(fragment, own_fragment, own->fragment_length) != 0) continue;
        // The first match in pool order wins; its pool slot is returned.
        return pool_slot_at(p, materials);
    }
    return 0;
}

void glsl_free_program(GlslProgram* program) {
    if (!program) return;
    // Each holder owns one text: the text is freed first, then the holder.
    if (program->vertex_text) std::free(*program->vertex_text);
    if (program->fragment_text) std::free(*program->fragment_text);
    std::free(program->vertex_text);
    std::free(program->fragment_text);
    program->vertex_text = nullptr;
    program->fragment_text = nullptr;
    program->vertex_length = 0;
    program->fragment_length = 0;
    // GL objects are deleted only when the entry point is present; the names are zeroed either
    // way, so the next glsl_compile creates new objects.
    if (program->program && vtgl_present(glDeleteProgram)) glDeleteProgram(program->program);
    if (program->vertex_shader && vtgl_present(glDeleteShader)) glDeleteShader(program->vertex_shader);
    if (program->fragment_shader && vtgl_present(glDeleteShader)) glDeleteShader(program->fragment_shader);
    program->program = 0;
    program->vertex_shader = 0;
    program->fragment_shader = 0;
    program->linked = 0;
}
