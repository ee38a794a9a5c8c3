// The music a program wrote through SDL's disk audio driver, against the
// Ogg Vorbis file it plays.
#pragma once
#include <gtest/gtest.h>

#include <string>

// From the first audible sample of each on, `seconds` of the capture (16-bit
// stereo at 44.1 kHz) equal to the file decoded, sample for sample.
testing::AssertionResult vt_test_music_matches(const std::string& capture, const std::string& ogg, int seconds);
