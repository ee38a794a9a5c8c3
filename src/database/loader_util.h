// Checked helpers shared by the node readers: a missing attribute, text or
// child reads as absent, never through a null pointer.
#pragma once
#include <cstddef>
#include <cstdint>
#include "database/pool.h"
#include "database/records.h"
#include "database/xml.h"

// Exact, null-safe name comparison of an element.
bool loader_name_is(const XmlNode* node, const char* name);
// The attribute's value, or null.
const char* loader_attr(const XmlNode* node, const char* name);
bool loader_has_attr(const XmlNode* node, const char* name);
// Base-10 integer (strtol) of an attribute or text; 0 when absent.
int32_t loader_attr_int(const XmlNode* node, const char* name);
float loader_attr_float(const XmlNode* node, const char* name);  // strtod; 0 when absent
int32_t loader_text_int(const XmlNode* node);
float loader_text_float(const XmlNode* node);
// Child number index (0-based) of node, or null.
const XmlNode* loader_child(const XmlNode* node, int index);
int loader_child_count(const XmlNode* node);
// Copies a name into a fixed field: cut at size - 1, NUL-padded.
void loader_copy_name(char* field, size_t size, const char* text);
// Counts a reference on a pool by the slot's low 16 bits; 0 and slots beyond
// the pool's capacity are not counted. Returns the slot as given.
int32_t loader_count_ref(HandlePool* pool, int32_t slot);
// Stores a Variable slot into an animated field and counts it.
void loader_store_variable(AnimValue* field, int32_t slot, HandlePool* variables);
// Float-to-integer conversions that a description controls: truncation
// toward zero, saturating at the target's range, NaN as 0.
int32_t loader_float_to_int(float value);
uint32_t loader_float_to_uint(float value);
