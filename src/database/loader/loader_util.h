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
// Numbers of a description are read at 64 bits on every program (strtoll,
// base 10, saturating), whatever the width of long; 0 when absent.
int64_t loader_parse_int64(const char* text);
// The low 32 bits of that value, for an attribute or a text.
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
// Takes a slot in a pool for a record of type T (new elements come zeroed
// from the pool); null when the pool is full, with the line "KIND: no free
// slot, node skipped." when kind is given.
void loader_log_no_slot(const char* kind);
template <class T>
T* loader_new_record(HandlePool* pool, const char* kind) {
    uint16_t slot = pool ? pool_add(pool) : 0;
    T* record = pool_item<T>(slot, pool);
    if (!record && kind) loader_log_no_slot(kind);
    return record;
}

// The 64-bit value of an attribute; 0 when absent.
int64_t loader_attr_long(const XmlNode* node, const char* name);
// One animated value child: a Variable slot (stored and counted) when its
// "type" is exactly "dynamic", returning true; else its float "value".
bool loader_read_anim(const XmlNode* value, AnimValue* field, HandlePool* variables);
