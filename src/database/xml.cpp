// The tolerant XML reader, attribute lookup, unescaping, release, and the
// growable text buffer.
#include "database/xml.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "database/xml_internal.h"

namespace {

// TEXT is between tags and OPEN is just after '<'. NAME is in the element name, TAG inside a tag
// after it, ATTR in an attribute name, EQUALS after '=' and VALUE inside quotes. SKIP is in end
// tags and '<?' declarations until '>', and COMMENT is inside a comment until its closing '-->'.
enum ParseState { TEXT, OPEN, NAME, TAG, ATTR, EQUALS, VALUE, SKIP, COMMENT };

// isspace in the POSIX locale, whatever locale the process runs in.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Characters that never start a name or attribute token in the OPEN or TAG states.
bool is_special(char c) { return c == '\0' || c == '<' || c == '>' || c == '=' || c == '-' || c == '/' || c == '"'; }

// What the reader's allocations cost (as the allocator spends it) and the
// most they may cost in the parse under way; past it the parse fails.
uint64_t parse_limit = UINT64_MAX;
// Shared by the whole file and reset by xml_parse_within around each parse, so only one parse at a
// time is accounted.
uint64_t parse_used = 0;
bool parse_over = false;

// Cost is n plus an 8-byte header, rounded up to 16, with a minimum of 32. Example: n = 5 costs 32
// and n = 30 costs 48. Comparing against limit - used cannot overflow, since used never passes
// limit.
bool charge(size_t n) {
    uint64_t cost = (static_cast<uint64_t>(n) + 8 + 15) & ~static_cast<uint64_t>(15);
    if (cost < 32) cost = 32;
    if (cost > parse_limit - parse_used) {
        parse_over = true;
        return false;
    }
    parse_used += cost;
    return true;
}

// Copies text[from, to) into a new NUL-ended string. It returns null when the budget or malloc
// refuses.
char* copy_span(const char* text, size_t from, size_t to) {
    size_t n = to - from;
    if (!charge(n + 1)) return nullptr;
    char* s = static_cast<char*>(std::malloc(n + 1));
    if (!s) return nullptr;
    std::memcpy(s, text + from, n);
    s[n] = '\0';
    return s;
}

// Capacity of an attribute array holding `count` pairs: 4, then powers of two.
bool needs_growth(int32_t count) { return count == 0 || (count >= 4 && (count & (count - 1)) == 0); }

// Zeroed, so links, counts and texts all start null or 0.
XmlNode* new_node() {
    return charge(sizeof(XmlNode)) ? static_cast<XmlNode*>(std::calloc(1, sizeof(XmlNode))) : nullptr;
}

// Frees the node's strings and attribute array, but not the node itself or its children.
void free_fields(XmlNode* node) {
    std::free(node->name);
    std::free(node->text);
    for (int32_t i = 0; i < node->attribute_count; ++i) {
        std::free(node->attributes[i].name);
        std::free(node->attributes[i].value);
    }
    std::free(node->attributes);
}

// Formats too long for it go through a block sized for them in xml_buffer_printf.
char scratch[4096];  // formatting area shared by every text buffer

}  // namespace

// Walks the sibling list to its end, so each append costs time linear in the number of children.
void xml_link_last_child(XmlNode* parent, XmlNode* child) {
    child->parent = parent;
    if (!parent->first_child) {
        parent->first_child = child;
        return;
    }
    XmlNode* last = parent->first_child;
    while (last->next) last = last->next;
    last->next = child;
}

// Capacity grows at counts 0, 4, 8, 16 and so on: to 4, then to double. Example: count 4 reallocs
// to 8, and counts 5 to 7 reuse it. The 1<<28 check stops the size product from overflowing. Each
// growth charges the whole new array.
bool xml_attribute_push(XmlNode* node, char* name, char* value) {
    int32_t count = node->attribute_count;
    if (needs_growth(count)) {
        if (count > (1 << 28)) {
            std::free(name);
            std::free(value);
            return false;
        }
        size_t cap = count == 0 ? 4 : static_cast<size_t>(count) * 2;
        if (!charge(cap * sizeof(XmlAttribute))) {
            std::free(name);
            std::free(value);
            return false;
        }
        void* grown = std::realloc(node->attributes, cap * sizeof(XmlAttribute));
        if (!grown) {
            std::free(name);
            std::free(value);
            return false;
        }
        node->attributes = static_cast<XmlAttribute*>(grown);
    }
    node->attributes[count].name = name;
    node->attributes[count].value = value;
    node->attribute_count = count + 1;
    return true;
}

namespace {
XmlNode* xml_parse_text(const char* text);
}  // namespace

// A tree whose allocations ever passed the budget is released whole, even if reading went on. The
// defaults are restored afterwards, so charges made outside a parse, such as by the writer's
// attribute pushes, always pass.
XmlNode* xml_parse_within(const char* text, uint64_t limit, uint64_t* used) {
    parse_limit = limit;
    parse_used = 0;
    parse_over = false;
    XmlNode* root = xml_parse_text(text);
    if (parse_over) {
        xml_free(root);
        root = nullptr;
    }
    if (used) *used = root ? parse_used : 0;
    parse_limit = UINT64_MAX;
    parse_used = 0;
    parse_over = false;
    return root;
}

namespace {

// The root is a nameless node and document elements become its children. Null text gives an empty
// root, and a refused charge gives null.
XmlNode* xml_parse_text(const char* text) {
    XmlNode* root = new_node();
    if (!root || !text) return root;
    XmlNode* cur = root;
    ParseState state = TEXT;
    // tok marks where the current name, value or text began. closed means cur has ended, so the
    // next start tag becomes its sibling, not its child.
    size_t tok = 0;
    bool closed = false;
    size_t i = 0;

    // Ends the current element. The root is never closed: an end tag with no
    // open element to end is passed over, so the document element can never
    // become a sibling of the root.
    auto end_tag = [&](bool is_slash_gt) {
        // A first end sets closed. A second end while closed belongs to the parent, so cur climbs
        // to it. A '/>' while closed is ignored.
        if (cur == root) return;
        if (closed) {
            if (is_slash_gt) return;
            if (cur->parent != root) cur = cur->parent;
            return;
        }
        closed = true;
    };

    for (;;) {
        const char c = text[i];
        if (c == '\0') break;

        // Checked first. In NAME state the name runs up to the slash, so <br/> is named br.
        if (c == '/' && text[i + 1] == '>') {
            if (state == NAME && !cur->name) cur->name = copy_span(text, tok, i);
            end_tag(true);
            state = TEXT;
            i += 2;
            tok = i;
            continue;
        }

        // A '<' opens something only in TEXT. At '</' the text from the last '>' becomes cur's
        // text, only once and only for an open element. So <a>hi</a> keeps "hi", while text after
        // a child's end is dropped.
        if (c == '<' && state == TEXT) {
            const char n1 = text[i + 1];
            if (n1 == '/') {
                if (cur != root && !closed && i > tok && !cur->text) cur->text = copy_span(text, tok, i);
                end_tag(false);
                state = SKIP;
            } else if (n1 == '?') {
                state = SKIP;
            } else if (n1 == '!') {
                if (text[i + 2] == '-' && text[i + 3] == '-') state = COMMENT;
            } else {
                XmlNode* node = new_node();
                // With the budget overrun, parse_over is set and xml_parse_within discards this
                // partial tree.
                if (!node) break;  // out of memory: keep what was read
                if (closed) {
                    node->parent = cur->parent;
                    node->next = cur->next;
                    cur->next = node;
                } else {
                    xml_link_last_child(cur, node);
                }
                cur = node;
                state = OPEN;
            }
            ++i;
            continue;
        }

        // After a start tag, '>' opens the element (closed becomes false). After an end tag or
        // declaration it changes nothing. A stray '>' in text is kept as text, and inside a
        // comment it is ignored. Text then starts after it.
        if (c == '>') {
            switch (state) {
                case TEXT:
                case COMMENT: break;
                case NAME:
                    if (!cur->name) cur->name = copy_span(text, tok, i);
                    closed = false;
                    break;
                case SKIP: break;
                default: closed = false; break;
            }
            if (state != TEXT && state != COMMENT) {
                state = TEXT;
                tok = i + 1;
            }
            ++i;
            continue;
        }

        // The name is pushed with a null value, which stays null if no quoted value follows.
        if (c == '=' && state == ATTR) {
            char* name = copy_span(text, tok, i);
            if (name) xml_attribute_push(cur, name, nullptr);
            state = EQUALS;
            ++i;
            continue;
        }

        // The opening quote starts the value. The closing quote copies it into the last pushed
        // attribute, replacing any earlier value, and returns to TAG for the next attribute.
        if (c == '"' && (state == EQUALS || state == VALUE)) {
            if (state == EQUALS) {
                state = VALUE;
                tok = i + 1;
            } else {
                if (cur->attribute_count > 0) {
                    XmlAttribute* a = &cur->attributes[cur->attribute_count - 1];
                    std::free(a->value);
                    a->value = copy_span(text, tok, i);
                }
                state = TAG;
            }
            ++i;
            continue;
        }

        if (c == '-' && state == COMMENT && text[i + 1] == '-' && text[i + 2] == '>') {
            state = TEXT;
            i += 3;
            continue;
        }

        // Whitespace ends a name. Anywhere else it is skipped here, but text spans still include
        // it.
        if (is_space(c)) {
            if (state == NAME) {
                if (!cur->name) cur->name = copy_span(text, tok, i);
                state = TAG;
            }
            ++i;
            continue;
        }

        // In OPEN this starts the element name, and in TAG an attribute name. Elsewhere the
        // character is simply part of the span.
        if (!is_special(c)) {
            if (state == OPEN) {
                tok = i;
                state = NAME;
            } else if (state == TAG) {
                tok = i;
                state = ATTR;
            }
        }
        ++i;
    }
    return root;
}

}  // namespace

// Linear search that returns the first match. The value can be null for a name read with no quoted
// value.
const char* xml_attribute(const XmlNode* node, const char* name) {
    if (!node || !name) return nullptr;
    for (int32_t i = 0; i < node->attribute_count; ++i) {
        const char* n = node->attributes[i].name;
        if (n && std::strcmp(n, name) == 0) return node->attributes[i].value;
    }
    return nullptr;
}

void xml_free(XmlNode* node) {
    // Iterative: children are detached on the way down, so a node is released
    // once it has none left; the walk climbs back by the parent links.
    if (!node) return;
    // Only node and its descendants are freed. node's own siblings are left, since the walk stops
    // at node before following next.
    XmlNode* cur = node;
    for (;;) {
        if (cur->first_child) {
            XmlNode* child = cur->first_child;
            cur->first_child = nullptr;
            child->parent = cur;
            cur = child;
            continue;
        }
        if (cur == node) {
            free_fields(cur);
            std::free(cur);
            return;
        }
        XmlNode* next = cur->next;
        XmlNode* parent = cur->parent;
        free_fields(cur);
        std::free(cur);
        // The sibling takes the parent of the freed node, so the climb still works after it.
        if (next) {
            next->parent = parent;
            cur = next;
        } else {
            cur = parent;
        }
    }
}

// Only &lt; and &gt; are decoded, so other entities stay as written. Checking text[r+1] first
// keeps the reads of r+2 and r+3 within the string. Example: "a&lt;b" becomes "a<b".
void xml_unescape(char* text) {
    if (!text) return;
    // The result is never longer, so it is written over the text as it is read.
    size_t r = 0, w = 0;
    while (text[r]) {
        if (text[r] == '&' && text[r + 1] != '\0' && text[r + 2] == 't' && text[r + 3] == ';' &&
            (text[r + 1] == 'l' || text[r + 1] == 'g')) {
            text[w++] = text[r + 1] == 'l' ? '<' : '>';
            r += 4;
        } else {
            text[w++] = text[r++];
        }
    }
    text[w] = '\0';
}

// Formats into scratch first. If the result needs more than 4096 bytes, a second pass writes into
// an exactly sized block, using the va_copy because the first pass consumed args. Any failure
// leaves text, capacity and length unchanged.
void xml_buffer_printf(char** text, uint32_t* capacity, uint32_t* length, const char* format, ...) {
    if (!text || !capacity || !length || !format) return;
    va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    int n = std::vsnprintf(scratch, sizeof scratch, format, args);
    va_end(args);
    if (n < 0) {
        va_end(again);
        return;
    }
    const char* piece = scratch;
    char* temporary = nullptr;
    if (static_cast<size_t>(n) + 1 > sizeof scratch) {
        temporary = static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1));
        if (temporary) std::vsnprintf(temporary, static_cast<size_t>(n) + 1, format, again);
        piece = temporary;
    }
    va_end(again);
    if (!piece) return;

    // A block of capacity 0 (or none yet) grows from a small minimum.
    uint64_t need = static_cast<uint64_t>(*length) + 3 + static_cast<uint64_t>(n);
    // Doubles from the current capacity, or from 16 when there is none. Example: length 10, 20 new
    // bytes and capacity 16 need 33, so capacity becomes 64.
    uint64_t cap = *capacity && *text ? *capacity : 16;
    while (need > cap) cap *= 2;
    // Capacity is 32-bit, so a buffer needing more is refused.
    if (cap > 0xFFFFFFFFu) {
        std::free(temporary);
        return;
    }
    if (cap != *capacity || !*text) {
        char* grown = static_cast<char*>(std::realloc(*text, cap));
        if (!grown) {
            std::free(temporary);
            return;
        }
        *text = grown;
        *capacity = static_cast<uint32_t>(cap);
    }
    // Copies the terminator too, so the buffer always stays NUL-ended.
    std::memcpy(*text + *length, piece, static_cast<size_t>(n) + 1);
    *length += static_cast<uint32_t>(n);
    std::free(temporary);
}
