// Placeholder: replaced when this module lands.
#include "database/dpk.h"

// Every call here returns an empty value: a null entry, list or zero, and size is left unchanged.
uint8_t* dpk_read_entry(FILE* file, const char* name, uint32_t* size) { return {}; }
DpkList* dpk_list_create() { return {}; }
void dpk_list_add(DpkList* list, const char* name, const char* directory) {}
void dpk_list_free(DpkList* list) {}
int dpk_write(const DpkList* list, const char* path) { return {}; }
