// The frame renderer's clip search, apart from any GL.
#pragma once
#include <cstdint>
#include "database/demo.h"

// The clip of a track that is active at time (centiseconds), or null when the
// track draws nothing then (no clips, a gap before a clip, past its last
// clip). clip_time gets the time the clip's Variables and scene are
// evaluated at: time since the clip's start plus its offset.
Clip* render_active_clip(const Timeline* timeline, uint32_t track, uint32_t time, uint32_t* clip_time);
