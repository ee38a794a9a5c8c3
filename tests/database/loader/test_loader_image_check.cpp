// Images whose bytes lead stb_image into a fault are refused before it sees
// them, with the usual log line; every valid kind decodes as stb decodes it.
#include <stb_image.h>

#include <cstdlib>

#include "database/loader/image_check.h"
#include "loader_fixture.h"
#include "runtime/base/log.h"

namespace {

std::vector<uint8_t> seed(const std::string& name) {
    std::vector<uint8_t> bytes = vt_test_read_file(vt_test_source("tests/fuzz/corpus/image/" + name));
    EXPECT_FALSE(bytes.empty()) << name;
    return bytes;
}

// The marker segments of a JPEG up to its first scan, and the rest.
struct Segment {
    int marker;
    std::vector<uint8_t> bytes;
};

std::vector<Segment> segments(const std::vector<uint8_t>& jpeg) {
    std::vector<Segment> out = {{0xd8, {0xff, 0xd8}}};
    size_t i = 2;
    while (i + 4 <= jpeg.size() && jpeg[i + 1] != 0xda) {
        size_t n = 2 + (size_t(jpeg[i + 2]) << 8 | jpeg[i + 3]);
        out.push_back({jpeg[i + 1], std::vector<uint8_t>(jpeg.begin() + long(i), jpeg.begin() + long(i + n))});
        i += n;
    }
    out.push_back({0, std::vector<uint8_t>(jpeg.begin() + long(i), jpeg.end())});
    return out;
}

std::vector<uint8_t> joined(const std::vector<Segment>& parts) {
    std::vector<uint8_t> out;
    for (const Segment& s : parts) out.insert(out.end(), s.bytes.begin(), s.bytes.end());
    return out;
}

// A DHT segment of one table with these 16 code counts and as many values.
std::vector<uint8_t> dht(int table, const std::vector<int>& counts) {
    int n = 0;
    for (int c : counts) n += c;
    std::vector<uint8_t> out = {0xff, 0xc4, uint8_t((19 + n) >> 8), uint8_t((19 + n) & 0xff), uint8_t(table)};
    for (int c : counts) out.push_back(uint8_t(c));
    for (int i = 0; i < n; ++i) out.push_back(uint8_t(i % 12));
    return out;
}

// The grey baseline seed with its AC table dropped (the last DHT before
// its scan), or a segment put in before the scan.
std::vector<uint8_t> gray_with(const std::vector<uint8_t>* extra, bool drop_ac) {
    std::vector<Segment> parts = segments(seed("jpeg_gray.jpg"));
    std::vector<Segment> out;
    for (const Segment& s : parts) {
        if (drop_ac && s.marker == 0xc4 && (s.bytes[4] >> 4) == 1) continue;
        if (s.marker == 0 && extra) out.push_back({0xc4, *extra});
        out.push_back(s);
    }
    return joined(out);
}

// The progressive grey seed with every AC table dropped: its DC scans
// decode, its AC scans would read tables nothing defined.
std::vector<uint8_t> progressive_without_ac() {
    const std::vector<uint8_t> in = seed("jpeg_progressive_gray.jpg");
    std::vector<uint8_t> out;
    for (size_t i = 0; i < in.size();) {
        if (in[i] == 0xff && i + 4 < in.size() && in[i + 1] == 0xc4 && (in[i + 4] >> 4) == 1) {
            i += 2 + (size_t(in[i + 2]) << 8 | in[i + 3]);
            continue;
        }
        out.push_back(in[i++]);
    }
    return out;
}

TEST(LoaderImageCheck, HostileImagesAreRefusedWithTheLogLine) {
    const std::vector<uint8_t> over = dht(0x00, {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 245});
    // JPEGs are refused by the walk over their segments; the PNG is cut
    // short and refused by stb.
    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
    } rows[] = {
        {"counts_4080.jpg", seed("bad_dht_counts.jpg")},
        {"counts_257_after_frame.jpg", gray_with(&over, false)},
        {"no_huffman.jpg", seed("bad_no_huffman.jpg")},
        {"no_ac_table.jpg", gray_with(nullptr, true)},
        {"progressive_no_ac_table.jpg", progressive_without_ac()},
        {"no_quant.jpg", seed("bad_no_quant.jpg")},
        {"progressive_no_quant.jpg", seed("bad_progressive_no_quant.jpg")},
        // Found by fuzz_image: a last IDAT header of 1.2 GB with no room for
        // its checksum; stb grew its buffer to 2 GiB for it.
        {"idat_header_at_end.png", seed("bad_png_idat_header_at_end.png")},
    };
    LtEntries entries;
    for (const Row& r : rows) entries.push_back({r.name, r.bytes});
    FILE* f = lt_open_package(entries);
    log_flush_repeats();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<uint8_t> copy = r.bytes;
        if (r.bytes[0] == 0xff) {
            EXPECT_EQ(image_prepare(copy.data(), uint32_t(copy.size())), 0);
        }
        testing::internal::CaptureStdout();
        LoadedImage image = loader_load_image(f, r.name);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string("Image ") + r.name + " cannot be decoded.\n");
        EXPECT_EQ(image.pixels, nullptr);
        EXPECT_EQ(image.width, 0);
    }
    std::fclose(f);
}

// A PNG's chunk list ends at the first chunk whose data runs past the
// bytes, a last header without its checksum among them; an IEND cut short
// stays, and decodes as before.
TEST(LoaderImageCheck, PngChunkListEndsWhereItsBytesDo) {
    std::vector<uint8_t> png = seed("png_rgb.png");
    ASSERT_GT(png.size(), 12u);
    std::vector<uint8_t> short_end(png.begin(), png.end() - 4);  // IEND without its checksum
    std::vector<uint8_t> empty_idat_end(png.begin(), png.end() - 12);
    const uint8_t empty_idat[8] = {0, 0, 0, 0, 'I', 'D', 'A', 'T'};
    empty_idat_end.insert(empty_idat_end.end(), empty_idat, empty_idat + 8);
    std::vector<uint8_t> hostile = seed("bad_png_idat_header_at_end.png");
    struct Row {
        const char* what;
        std::vector<uint8_t> bytes;
        uint32_t kept;
    } rows[] = {
        {"whole", png, uint32_t(png.size())},
        {"IEND cut short", short_end, uint32_t(short_end.size())},
        {"empty IDAT header last", empty_idat_end, uint32_t(png.size() - 12)},
        {"IDAT header of 1.2 GB last", hostile, 138},
    };
    for (Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(image_drop_empty_idat(r.bytes.data(), uint32_t(r.bytes.size())), r.kept);
    }
    FILE* f = lt_open_package({{"short.png", short_end}});
    LoadedImage image = loader_load_image(f, "short.png");
    EXPECT_NE(image.pixels, nullptr);
    std::free(image.pixels);
    std::fclose(f);
}

// Each kind of PNG and JPEG an encoder writes (grey, grey and alpha,
// palette with and without transparency, RGB, RGBA, 16 bits, 1 and 4 bits,
// interlaced, split data; baseline and progressive JPEGs, subsampled, with
// restart markers) and the tables the check counts up to their limits: the
// loader's pixels are stb's own.
TEST(LoaderImageCheck, ValidKindsDecodeAsStbDecodesThem) {
    const char* names[] = {"png_gray1.png",
                           "png_gray4.png",
                           "png_gray8.png",
                           "png_gray16.png",
                           "png_gray_alpha.png",
                           "png_palette.png",
                           "png_palette_trns.png",
                           "png_rgb.png",
                           "png_rgb16.png",
                           "png_rgb_trns.png",
                           "png_rgb_interlaced.png",
                           "png_rgba.png",
                           "png_rgba16.png",
                           "png_rgba_three_idat.png",
                           "jpeg_gray.jpg",
                           "jpeg_444.jpg",
                           "jpeg_422.jpg",
                           "jpeg_420.jpg",
                           "jpeg_progressive_gray.jpg",
                           "jpeg_progressive_444.jpg",
                           "jpeg_progressive_420.jpg",
                           "jpeg_restart_gray.jpg",
                           "jpeg_restart_420.jpg"};
    LtEntries entries;
    for (const char* n : names) entries.push_back({n, seed(n)});
    // A second DC table of all 256 codes the JPEG format allows, defined and
    // not used.
    std::vector<uint8_t> full = dht(0x01, {0, 0, 0, 0, 0, 0, 0, 0, 256 - 1, 1, 0, 0, 0, 0, 0, 0});
    entries.push_back({"full_table.jpg", gray_with(&full, false)});
    FILE* f = lt_open_package(entries);
    for (const auto& e : entries) {
        SCOPED_TRACE(e.first);
        int w = 0, h = 0, n = 0;
        uint8_t* want = stbi_load_from_memory(e.second.data(), int(e.second.size()), &w, &h, &n, 0);
        ASSERT_NE(want, nullptr) << stbi_failure_reason();
        LoadedImage got = loader_load_image(f, e.first.c_str());
        ASSERT_NE(got.pixels, nullptr);
        EXPECT_EQ(got.width, w);
        EXPECT_EQ(got.height, h);
        EXPECT_EQ(got.components, n);
        EXPECT_EQ(0, std::memcmp(got.pixels, want, size_t(w) * size_t(h) * size_t(n)));
        stbi_image_free(want);
        std::free(got.pixels);
    }
    std::fclose(f);
}

}  // namespace
