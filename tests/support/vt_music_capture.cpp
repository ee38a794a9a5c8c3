/*
 * Checks that a program's captured music equals the Ogg Vorbis file it plays: the file is decoded
 * with stb_vorbis, the capture is read as raw 16-bit samples, and both are aligned on their first
 * audible stereo frame. From there exactly `seconds` of stereo samples must match with no
 * tolerance. It fails early when decoding fails, the file is not stereo, the capture is silent, or
 * either side is too short.
 */
#include "vt_music_capture.h"

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vt_test.h"

namespace {

// The first sample of the first stereo frame that is not silent.
size_t first_audible(const std::vector<int16_t>& s) {
    // The index is rounded down to even, so a first nonzero right-channel sample at index 7 gives
    // 6 and the match starts on a left sample.
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i] != 0) return i & ~static_cast<size_t>(1);
    return s.size();
}

}  // namespace

testing::AssertionResult vt_test_music_matches(const std::string& capture, const std::string& ogg, int seconds) {
    int channels = 0, rate = 0;
    short* decoded = nullptr;
    // stb_vorbis returns the frame count and a malloc'd interleaved buffer, which is released with
    // free after copying.
    int frames = stb_vorbis_decode_filename(ogg.c_str(), &channels, &rate, &decoded);
    if (frames <= 0) return testing::AssertionFailure() << ogg << " does not decode";
    std::vector<int16_t> reference(decoded, decoded + static_cast<size_t>(frames) * channels);
    std::free(decoded);
    if (channels != 2) return testing::AssertionFailure() << ogg << " has " << channels << " channels, not 2";
    std::vector<uint8_t> bytes = vt_test_read_file(capture);
    // The capture is taken in host byte order, and an odd trailing byte is dropped.
    std::vector<int16_t> got(bytes.size() / 2);
    if (!got.empty()) std::memcpy(got.data(), bytes.data(), got.size() * 2);
    size_t g = first_audible(got), r = first_audible(reference);
    if (g >= got.size()) return testing::AssertionFailure() << "no music captured";
    // For example, seconds = 2 gives 2 × 44100 × 2 = 176400 samples.
    const size_t n = static_cast<size_t>(seconds) * 44100 * 2;
    if (got.size() - g < n) return testing::AssertionFailure() << "captured " << got.size() - g << " samples of " << n;
    if (reference.size() - r < n)
        return testing::AssertionFailure() << ogg << " holds " << reference.size() - r << " samples of " << n;
    size_t mismatch = 0;
    for (size_t i = 0; i < n; ++i) mismatch += got[g + i] != reference[r + i];
    if (mismatch != 0) return testing::AssertionFailure() << mismatch << " of " << n << " samples differ";
    return testing::AssertionSuccess();
}
