// The one place stb_vorbis's implementation is compiled; everything else
// includes it with STB_VORBIS_HEADER_ONLY.
#include <stb_vorbis.h>

#include "runtime/music/music_internal.h"

int music_vorbis_lookup1_values(int entries, int dimensions) { return lookup1_values(entries, dimensions); }

MusicVorbisSizes music_vorbis_sizes() {
    return {sizeof(Codebook), sizeof(Floor),          sizeof(Residue),
            sizeof(Mapping),  sizeof(MappingChannel), sizeof(stb_vorbis)};
}
