// Shared by the XML reader and writer: attribute storage and the link of a
// new last child.
#pragma once
#include "database/xml.h"

// Makes child the last child of parent.
void xml_link_last_child(XmlNode* parent, XmlNode* child);

// Appends a pair, taking ownership of both texts (value may be null).
// Arrays grow geometrically; on failure both texts are released and false
// is returned.
bool xml_attribute_push(XmlNode* node, char* name, char* value);
