/*
 * Implements the loader's XML read helpers so that a null node, attribute or text becomes null,
 * and then 0 or 0.0f, before any parsing happens. Integers are read at 64 bits by strtoll and cut
 * to their low 32 bits, while floats pass through strtod. The reference helpers mask a slot to 16
 * bits before counting it on a pool. loader_read_anim chooses between a counted Variable slot and
 * a plain float.
 */
#include "database/loader/loader_util.h"

#include "runtime/base/log.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

bool loader_name_is(const XmlNode* node, const char* name) {
    return node && node->name && std::strcmp(node->name, name) == 0;
}

const char* loader_attr(const XmlNode* node, const char* name) { return node ? xml_attribute(node, name) : nullptr; }

bool loader_has_attr(const XmlNode* node, const char* name) { return loader_attr(node, name) != nullptr; }

int64_t loader_parse_int64(const char* text) { return text ? std::strtoll(text, nullptr, 10) : 0; }

// The low 32 bits of the 64-bit value.
static int32_t parse_int(const char* text) {
    // Example: "4294967297" (2^32 + 1) gives 1, and "-1" passes through 0xFFFFFFFF and comes back
    // as -1.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(loader_parse_int64(text))));
}

static float parse_float(const char* text) { return text ? static_cast<float>(std::strtod(text, nullptr)) : 0.0f; }

int32_t loader_attr_int(const XmlNode* node, const char* name) { return parse_int(loader_attr(node, name)); }
float loader_attr_float(const XmlNode* node, const char* name) { return parse_float(loader_attr(node, name)); }
int32_t loader_text_int(const XmlNode* node) { return parse_int(node ? node->text : nullptr); }
float loader_text_float(const XmlNode* node) { return parse_float(node ? node->text : nullptr); }

const XmlNode* loader_child(const XmlNode* node, int index) {
    if (!node || index < 0) return nullptr;
    const XmlNode* child = node->first_child;
    // Stops early when the sibling list runs out, so an index at or past the child count gives
    // null; index 0 is first_child.
    for (int i = 0; child && i < index; ++i) child = child->next;
    return child;
}

int loader_child_count(const XmlNode* node) {
    int n = 0;
    for (const XmlNode* c = node ? node->first_child : nullptr; c; c = c->next) ++n;
    return n;
}

void loader_copy_name(char* field, size_t size, const char* text) {
    // Zeroing the whole field first leaves it NUL-terminated and padded even for null text; size 8
    // with a 10-character name copies 7 characters and keeps byte 7 as the terminator.
    std::memset(field, 0, size);
    if (!text || size == 0) return;
    size_t n = std::strlen(text);
    if (n > size - 1) n = size - 1;
    std::memcpy(field, text, n);
}

int32_t loader_count_ref(HandlePool* pool, int32_t slot) {
    // Example: slot 0x10005 is counted on slot 5 and returned as 0x10005, while 0x10000 masks to 0
    // and is not counted.
    uint32_t s = static_cast<uint32_t>(slot) & 0xFFFFu;
    if (pool && s != 0 && s <= POOL_CAPACITY) pool_ref(s, pool);
    return slot;
}

void loader_store_variable(AnimValue* field, int32_t slot, HandlePool* variables) {
    field->slot = slot;
    loader_count_ref(variables, slot);
}

void loader_log_no_slot(const char* kind) { log_printf("%s: no free slot, node skipped.", kind); }

int64_t loader_attr_long(const XmlNode* node, const char* name) { return loader_parse_int64(loader_attr(node, name)); }

bool loader_read_anim(const XmlNode* value, AnimValue* field, HandlePool* variables) {
    const char* type = loader_attr(value, "type");
    // Only the exact, case-sensitive "dynamic" selects a Variable; a missing type reads as a
    // float.
    if (type && std::strcmp(type, "dynamic") == 0) {
        loader_store_variable(field, loader_attr_int(value, "value"), variables);
        return true;
    }
    field->f = loader_attr_float(value, "value");
    return false;
}
