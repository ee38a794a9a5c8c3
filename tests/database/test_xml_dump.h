// Canonical one-line dump of an XML tree for table tests:
// name[k=v,k=~]{text}(child child), "~" standing for none.
#pragma once
#include <string>

#include "database/xml.h"

inline std::string xml_dump_node(const XmlNode* n) {
    std::string s = n->name ? n->name : "~";
    if (n->attribute_count) {
        s += "[";
        for (int i = 0; i < n->attribute_count; ++i) {
            if (i) s += ",";
            s += n->attributes[i].name ? n->attributes[i].name : "~";
            s += "=";
            s += n->attributes[i].value ? n->attributes[i].value : "~";
        }
        s += "]";
    }
    if (n->text) s += "{" + std::string(n->text) + "}";
    if (n->first_child) {
        s += "(";
        for (const XmlNode* c = n->first_child; c; c = c->next) {
            if (c != n->first_child) s += " ";
            s += xml_dump_node(c);
        }
        s += ")";
    }
    return s;
}

// The root's children, separated by spaces.
inline std::string xml_dump(const XmlNode* root) {
    std::string s;
    for (const XmlNode* c = root->first_child; c; c = c->next) {
        if (c != root->first_child) s += " ";
        s += xml_dump_node(c);
    }
    return s;
}

// True when every child's parent link names its parent (iterative walk).
inline bool xml_links_consistent(const XmlNode* root) {
    const XmlNode* cur = root;
    for (;;) {
        if (cur->first_child) {
            if (cur->first_child->parent != cur) return false;
            cur = cur->first_child;
            continue;
        }
        for (;;) {
            if (cur == root) return true;
            if (cur->next) {
                if (cur->next->parent != cur->parent) return false;
                cur = cur->next;
                break;
            }
            cur = cur->parent;
        }
    }
}
