// Placeholder: replaced when this module lands.
#include "database/loader.h"

// Ignores its arguments and returns a value-initialized 0; each int32_t function in this file does
// the same.
int32_t loader_open(Package* package, uint8_t use_glsl, uint8_t keep_pixels, uint8_t build_for_renderer) { return {}; }
int32_t loader_step_loading_screen(Package* package, const GlCaps* caps) { return {}; }
int32_t loader_step_demo(Package* package, const GlCaps* caps) { return {}; }
void loader_finish_loading_screen(Package* package) {}
void loader_finish_demo(Package* package) {}
// Returns null, as does loader_demo, so no Demo is handed out.
Demo* loader_loading_screen(Package* package) { return {}; }
Demo* loader_demo(Package* package) { return {}; }
// Returns null for the music file name; loader_music_start returns 0.
const char* loader_music_file(Package* package) { return {}; }
uint32_t loader_music_start(Package* package) { return {}; }
void loader_close(Package* package, const GlCaps* caps) {}
int32_t loader_open_xml(Package* package, const char* path, uint8_t use_glsl, uint8_t keep_pixels, uint8_t build_for_renderer) { return {}; }
void loader_open_entry(FILE* file, const char* name, DemoLoad* load) {}
int32_t loader_step(FILE* file, DemoLoad* load, const GlCaps* caps, uint8_t use_glsl, uint8_t keep_pixels, uint8_t build_for_renderer) { return {}; }
// Returns a value-initialized LoadedImage without reading from file.
LoadedImage loader_load_image(FILE* file, const char* name) { return {}; }
// Returns null and leaves *length unwritten.
uint8_t* loader_read_file(const char* prefix, const char* name, uint32_t* length) { return {}; }
// Returns without touching root, demo or caps; the void functions below likewise do nothing.
void loader_free_demo(XmlNode* root, Demo* demo, const GlCaps* caps) {}
void loader_read_model(DemoLoad* load, FILE* file, const GlCaps* caps) {}
void loader_read_variable(DemoLoad* load) {}
void loader_parse_light(DemoLoad* load) {}
void loader_read_font(DemoLoad* load) {}
void loader_read_genmesh(DemoLoad* load) {}
void loader_parse_scene(const XmlNode* node, Demo* demo) {}
void loader_parse_track(const XmlNode* node, Demo* demo) {}

