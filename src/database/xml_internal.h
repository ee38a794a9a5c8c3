// Shared by the XML reader and writer: attribute storage.
#pragma once
#include "database/xml.h"

// Appends a pair, taking ownership of both texts (value may be null).
// Arrays grow geometrically; on failure both texts are released and false
// is returned.
bool xml_attribute_push(XmlNode* node, char* name, char* value);
