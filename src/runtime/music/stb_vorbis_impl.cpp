// The one place stb_vorbis's implementation is compiled; everything else
// includes it with STB_VORBIS_HEADER_ONLY.
#include <stb_vorbis.h>
