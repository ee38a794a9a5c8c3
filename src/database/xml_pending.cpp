// Placeholder: replaced when this module lands.
#include "database/xml.h"

// Returns no tree for any text.
XmlNode* xml_parse(const char* text) { return {}; }
XmlNode* xml_load_file(const char* path) { return {}; }
const char* xml_attribute(const XmlNode* node, const char* name) { return {}; }
// Releases nothing.
void xml_free(XmlNode* node) {}
void xml_unescape(char* text) {}
// Leaves text, capacity and length as they are.
void xml_buffer_printf(char** text, uint32_t* capacity, uint32_t* length, const char* format, ...) {}
XmlNode* xml_new_element(const char* name) { return {}; }
XmlNode* xml_append_child(XmlNode* node, const char* name) { return {}; }
void xml_set_attribute(XmlNode* node, const char* name, const char* value) {}
void xml_set_attribute_uint(XmlNode* node, const char* name, uint32_t value) {}
void xml_set_attribute_int(XmlNode* node, const char* name, int32_t value) {}
void xml_set_attribute_float(XmlNode* node, const char* name, float value) {}
void xml_set_text(XmlNode* node, const char* text) {}
void xml_set_text_float(XmlNode* node, float value) {}
void xml_set_text_float_precise(XmlNode* node, float value) {}
void xml_set_text_uint(XmlNode* node, uint32_t value) {}
void xml_write_element(const XmlNode* node, int32_t depth, char** text, uint32_t* capacity, uint32_t* length) {}
// Returns null, so no serialised text is made.
char* xml_to_string(const XmlNode* node) { return {}; }
// Returns null for any text.
char* xml_escape(const char* text) { return {}; }
