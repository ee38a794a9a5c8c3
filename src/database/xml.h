// XML documents: the tolerant reader, lookup, unescaping, the growable text
// buffer, and the writing side (builders and serialiser).
#pragma once
#include <cstdint>

struct XmlAttribute {
    char* name;
    char* value;  // null when no quoted value followed the '='
};

struct XmlNode {
    char* name;
    XmlAttribute* attributes;
    int32_t attribute_count;
    char* text;
    XmlNode* next;
    XmlNode* first_child;
    XmlNode* parent;
};

XmlNode* xml_parse(const char* text);
// xml_parse whose tree may cost at most limit bytes of memory (as the
// allocator spends them); a larger tree is released and null returned.
// used receives what the tree costs.
XmlNode* xml_parse_within(const char* text, uint64_t limit, uint64_t* used);
XmlNode* xml_load_file(const char* path);
const char* xml_attribute(const XmlNode* node, const char* name);
void xml_free(XmlNode* node);
void xml_unescape(char* text);
void xml_buffer_printf(char** text, uint32_t* capacity, uint32_t* length, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

XmlNode* xml_new_element(const char* name);
XmlNode* xml_append_child(XmlNode* node, const char* name);
void xml_set_attribute(XmlNode* node, const char* name, const char* value);
void xml_set_attribute_uint(XmlNode* node, const char* name, uint32_t value);
void xml_set_attribute_int(XmlNode* node, const char* name, int32_t value);
void xml_set_attribute_float(XmlNode* node, const char* name, float value);
void xml_set_text(XmlNode* node, const char* text);
void xml_set_text_float(XmlNode* node, float value);
void xml_set_text_float_precise(XmlNode* node, float value);
void xml_set_text_uint(XmlNode* node, uint32_t value);
void xml_write_element(const XmlNode* node, int32_t depth, char** text, uint32_t* capacity, uint32_t* length);
char* xml_to_string(const XmlNode* node);
char* xml_escape(const char* text);
