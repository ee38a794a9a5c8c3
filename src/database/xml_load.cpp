// Whole documents, from text or a file. Kept out of xml.cpp: every parse
// then enters xml_parse_within from another file, whatever the compiler
// inlines (the loading bench wraps that call at the link).
#include "database/xml.h"

#include <cstdio>
#include <cstdlib>

XmlNode* xml_parse(const char* text) { return xml_parse_within(text, UINT64_MAX, nullptr); }

XmlNode* xml_load_file(const char* path) {
    // Descriptions are small; a larger file is refused rather than read whole.
    const long max_size = 64L << 20;
    FILE* f = std::fopen(path, "rb");
    if (!f) return nullptr;
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    if (size < 0 || size > max_size || std::fseek(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        return nullptr;
    }
    char* buffer = static_cast<char*>(std::malloc(static_cast<size_t>(size) + 1));
    if (!buffer) {
        std::fclose(f);
        return nullptr;
    }
    size_t got = std::fread(buffer, 1, static_cast<size_t>(size), f);
    buffer[got] = '\0';
    std::fclose(f);
    XmlNode* root = xml_parse(buffer);
    std::free(buffer);
    return root;
}
