// The writing side of the XML module: builders, setters, the indented
// serialiser and escaping.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "database/xml.h"
#include "database/xml_internal.h"

namespace {

// A null input and a failed malloc both give null. Unlike the reader's copies, this one is not
// charged against the parse budget.
char* copy_text(const char* s) {
    if (!s) return nullptr;
    size_t n = std::strlen(s);
    char* c = static_cast<char*>(std::malloc(n + 1));
    if (c) std::memcpy(c, s, n + 1);
    return c;
}

// Two spaces per level.
void indent(int32_t depth, char** text, uint32_t* capacity, uint32_t* length) {
    for (int32_t i = 0; i < depth; ++i) xml_buffer_printf(text, capacity, length, "  ");
}

// An unnamed node closes as "</>".
void close_tag(const XmlNode* node, char** text, uint32_t* capacity, uint32_t* length) {
    if (node->name)
        xml_buffer_printf(text, capacity, length, "</%s>\n", node->name);
    else
        xml_buffer_printf(text, capacity, length, "</>\n");
}

}  // namespace

// The node is returned even when name is null or its copy fails, and then it has a null name.
XmlNode* xml_new_element(const char* name) {
    XmlNode* node = static_cast<XmlNode*>(std::calloc(1, sizeof(XmlNode)));
    if (node) node->name = copy_text(name);
    return node;
}

XmlNode* xml_append_child(XmlNode* node, const char* name) {
    if (!node) return nullptr;
    XmlNode* child = xml_new_element(name);
    if (!child) return nullptr;
    xml_link_last_child(node, child);
    return child;
}

// An existing name keeps its place and gets a new copy of value. A null value stores null, which
// the serialiser writes as "". New names go through xml_attribute_push, which frees both copies on
// failure.
void xml_set_attribute(XmlNode* node, const char* name, const char* value) {
    if (!node || !name) return;
    for (int32_t i = 0; i < node->attribute_count; ++i) {
        XmlAttribute* a = &node->attributes[i];
        if (a->name && std::strcmp(a->name, name) == 0) {
            std::free(a->value);
            a->value = copy_text(value);
            return;
        }
    }
    char* n = copy_text(name);
    if (!n) return;
    xml_attribute_push(node, n, copy_text(value));
}

// Numbers are formatted into 64 bytes, enough for any float with "%.12f".
void xml_set_attribute_uint(XmlNode* node, const char* name, uint32_t value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%u", value);
    xml_set_attribute(node, name, buf);
}

void xml_set_attribute_int(XmlNode* node, const char* name, int32_t value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d", value);
    xml_set_attribute(node, name, buf);
}

// "%f" writes six decimals, so 1.5 becomes "1.500000".
void xml_set_attribute_float(XmlNode* node, const char* name, float value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%f", static_cast<double>(value));
    xml_set_attribute(node, name, buf);
}

// The copy is made before the old text is freed, so setting a node's text from its own text works.
// Null clears the text.
void xml_set_text(XmlNode* node, const char* text) {
    if (!node) return;
    char* copy = copy_text(text);
    std::free(node->text);
    node->text = copy;
}

void xml_set_text_float(XmlNode* node, float value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%f", static_cast<double>(value));
    xml_set_text(node, buf);
}

void xml_set_text_float_precise(XmlNode* node, float value) {
    char buf[64];
    // Twelve decimals keep more of the float: 0.1f becomes "0.100000001490".
    std::snprintf(buf, sizeof buf, "%.12f", static_cast<double>(value));
    xml_set_text(node, buf);
}

void xml_set_text_uint(XmlNode* node, uint32_t value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%u", value);
    xml_set_text(node, buf);
}

// depth offsets the indentation. A node with text is written on one line and its children are not
// written. Texts and values are written as stored, without escaping.
void xml_write_element(const XmlNode* node, int32_t depth, char** text, uint32_t* capacity, uint32_t* length) {
    // Iterative walk: down by first_child, across by next, back up by parent.
    if (!node) return;
    const XmlNode* cur = node;
    int32_t d = depth;
    for (;;) {
        indent(d, text, capacity, length);
        xml_buffer_printf(text, capacity, length, "<");
        if (cur->name) xml_buffer_printf(text, capacity, length, "%s", cur->name);
        for (int32_t i = 0; i < cur->attribute_count; ++i) {
            const XmlAttribute* a = &cur->attributes[i];
            xml_buffer_printf(text, capacity, length, " ");
            if (a->name) xml_buffer_printf(text, capacity, length, "%s=", a->name);
            xml_buffer_printf(text, capacity, length, "\"");
            if (a->value) xml_buffer_printf(text, capacity, length, "%s", a->value);
            xml_buffer_printf(text, capacity, length, "\"");
        }
        if (cur->text) {
            xml_buffer_printf(text, capacity, length, ">%s", cur->text);
            close_tag(cur, text, capacity, length);
        } else if (cur->first_child) {
            xml_buffer_printf(text, capacity, length, ">\n");
            cur = cur->first_child;
            ++d;
            continue;
        } else {
            xml_buffer_printf(text, capacity, length, "/>\n");
        }
        // Done with cur: go on to its sibling, closing parents that end here.
        for (;;) {
            // Stops at node, so its own siblings are never written. Each parent climbed to gets
            // its close tag at its own depth.
            if (cur == node) return;
            if (cur->next) {
                cur = cur->next;
                break;
            }
            cur = cur->parent;
            --d;
            if (!cur) return;
            indent(d, text, capacity, length);
            close_tag(cur, text, capacity, length);
        }
    }
}

// Returns "" for a null node. The caller owns the result, which xml_buffer_printf grows as needed.
char* xml_to_string(const XmlNode* node) {
    uint32_t capacity = 16384, length = 0;
    char* text = static_cast<char*>(std::malloc(capacity));
    if (!text) return nullptr;
    text[0] = '\0';
    xml_write_element(node, 0, &text, &capacity, &length);
    return text;
}

// Escapes only '<' and '>', the pair xml_unescape decodes. Null text gives an empty string.
// Example: "a<b" becomes "a&lt;b".
char* xml_escape(const char* text) {
    size_t size = 16, written = 0;
    char* out = static_cast<char*>(std::calloc(size, 1));
    if (!out) return nullptr;
    if (!text) return out;
    const char* p = text;
    for (;;) {
        size_t run = strcspn(p, "<>");
        // Doubles until the run, one entity and the terminator fit.
        while (size <= written + run + 4) {
            char* grown = static_cast<char*>(std::realloc(out, size * 2));
            if (!grown) {
                std::free(out);
                return nullptr;
            }
            out = grown;
            size *= 2;
        }
        std::memcpy(out + written, p, run);
        written += run;
        p += run;
        if (*p == '\0') break;
        std::memcpy(out + written, *p == '<' ? "&lt;" : "&gt;", 4);
        written += 4;
        ++p;
    }
    out[written] = '\0';
    return out;
}
