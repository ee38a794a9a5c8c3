// The XML reader and writer over arbitrary text: the tree stays rooted with
// consistent parent links, serialises, and is released without leaks.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "database/xml.h"

namespace {

// Walks the tree depth-first without recursion, so deep nesting needs no stack. The root must have
// no name, parent or sibling.
void check_tree(const XmlNode* root) {
    if (root->next || root->parent || root->name) abort();
    const XmlNode* cur = root;
    for (;;) {
        if (cur->first_child) {
            if (cur->first_child->parent != cur) abort();
            cur = cur->first_child;
            continue;
        }
        for (;;) {
            // Climbing back to the root ends the walk; the root's siblings are never followed.
            if (cur == root) return;
            if (cur->next) {
                if (cur->next->parent != cur->parent) abort();
                cur = cur->next;
                break;
            }
            cur = cur->parent;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The parser takes a C string, so the input is copied with a terminator; size + 1 also covers
    // an empty input.
    char* text = static_cast<char*>(malloc(size + 1));
    if (!text) return 0;
    memcpy(text, data, size);
    text[size] = '\0';

    XmlNode* root = xml_parse(text);
    check_tree(root);
    char* out = xml_to_string(root);
    if (!out) abort();
    free(out);
    if (root->first_child) {
        out = xml_to_string(root->first_child);
        free(out);
        xml_attribute(root->first_child, "title");
    }
    xml_free(root);

    char* escaped = xml_escape(text);
    if (escaped) {
        xml_unescape(escaped);
        free(escaped);
    }
    xml_unescape(text);
    // Unescaping in place must never lengthen the text.
    if (strlen(text) > size) abort();
    free(text);
    return 0;
}
