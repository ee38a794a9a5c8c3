// Readings that every program must make alike, printed one per line for
// the tests to compare, by the Linux program's code here and by the Windows
// program's under Wine: description integers, generated shader numbers in a
// locale with a decimal comma, and files whose names go beyond ASCII.
//
// vtsyscheck LOCALE, run in a folder holding "cyr" (a package "демо.dpk"
// with an entry "hello", music "musé.ogg" and "music/мелодия.ogg") and
// "upper" (a package "DEMO.DPK"). Every line is "check: value".
#include <locale.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "database/dpk.h"
#include "database/loader/loader.h"
#include "database/loader/loader_util.h"
#include "database/xml.h"
#include "runtime/base/sys.h"
#include "vt_glsl_fixture.h"

namespace {

void integers() {
    const char* const texts[] = {"100",
                                 "4294967396",
                                 "-1",
                                 "2147483648",
                                 "-2147483649",
                                 "9223372036854775807",
                                 "9223372036854775808",
                                 "-99999999999999999999",
                                 " +12x"};
    for (const char* text : texts) {
        std::string doc = std::string("<a v=\"") + text + "\">" + text + "</a>";
        XmlNode* root = xml_parse(doc.c_str());
        const XmlNode* a = root ? root->first_child : nullptr;
        std::printf("int %s: %d %d %lld\n", text, loader_attr_int(a, "v"), loader_text_int(a),
                    static_cast<long long>(loader_attr_long(a, "v")));
        xml_free(root);
    }
}

// The line of text that begins with start, or "(none)".
std::string line_of(const std::string& text, const std::string& start) {
    size_t at = text.find(start);
    if (at == std::string::npos) return "(none)";
    return text.substr(at, text.find('\n', at) - at);
}

void shader_numbers(const char* locale) {
    const char* set = setlocale(LC_ALL, locale);
    char point[32];
    std::snprintf(point, sizeof point, "%f", 0.5);
    std::printf("locale: %s %s\n", set ? "set" : "refused", point);
    GlslPools pools = glsl_pools_create();
    Material* m = glsl_add_material(&pools);
    m->green.f = 0.5f;
    m->fogtype = 1;
    m->fogend.f = -2.25f;
    glsl_generate(m, pools.lights, pools.vttextures);
    std::printf("vertex: %s\n", line_of(glsl_vertex_of(m->generated), "  Color = vec4(").c_str());
    std::printf("fragment: %s\n", line_of(glsl_fragment_of(m->generated), "  float fogend").c_str());
    std::snprintf(point, sizeof point, "%f", 0.5);
    std::printf("locale after: %s\n", point);
    setlocale(LC_ALL, "C");
}

void package(const char* folder) {
    if (chdir(folder) != 0) {
        std::printf("package %s: no folder\n", folder);
        return;
    }
    Package p;
    int32_t opened = loader_open(&p, 1, 0, 0);
    std::string entry = "(none)";
    if (FILE* f = opened == 0 ? sys_open_regular(p.file_name) : nullptr) {
        uint32_t size = 0;
        uint8_t* bytes = dpk_read_entry(f, "hello", &size);
        if (bytes) entry.assign(reinterpret_cast<char*>(bytes), size);
        std::free(bytes);
        std::fclose(f);
    }
    std::printf("package %s: %d %s %s\n", folder, opened, opened == 0 ? p.file_name : "-", entry.c_str());
    loader_close(&p, nullptr);
    if (chdir("..") != 0) std::exit(1);
}

// A music file opened as the music module opens it.
void music(const char* path) {
    FILE* f = sys_open_regular(path);
    char magic[5] = {0};
    if (f) {
        if (std::fread(magic, 1, 4, f) != 4) magic[0] = 0;
        std::fclose(f);
    }
    std::printf("music %s: %s\n", path, f ? magic : "missing");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vtsyscheck LOCALE\n");
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    integers();
    shader_numbers(argv[1]);
    package("cyr");
    package("upper");
    if (chdir("cyr") != 0) return 1;
    music("musé.ogg");
    music("music/мелодия.ogg");
    music("absent.ogg");
    // A package created under a name beyond ASCII.
    FILE* made = dpk_create_file("créé.dpk");
    std::printf("create: %s\n", made ? "made" : "failed");
    if (made) std::fclose(made);
    return 0;
}
