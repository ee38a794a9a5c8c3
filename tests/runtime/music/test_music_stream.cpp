// The music stream end to end through SDL's disk audio driver, and the ways
// music_open refuses a file. Each music_open runs in a child process of its
// own (one stream per run), in a scratch folder.
#include <gtest/gtest.h>
#include <SDL.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include "runtime/music/music_internal.h"
#include "vt_test.h"

namespace {

int open_fd_count() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

long file_size(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 ? long(st.st_size) : -1;
}

// Child: music_open(VT_MUSIC_NAME); when it opens, wait 300 ms paused, play
// until the capture has grown by VT_MUSIC_PLAY_BYTES, close. Reports the
// result, the capture's size when play began and the open descriptors
// before and after on stdout.
TEST(MusicChild, DISABLED_Open) {
    SDL_Init(SDL_INIT_AUDIO);  // whatever SDL keeps open is counted before
    const char* name = std::getenv("VT_MUSIC_NAME");
    if (std::getenv("VT_MUSIC_NULL")) name = nullptr;
    int fds_before = open_fd_count();
    int result = music_open(name ? name : "");
    std::fflush(stdout);
    std::printf("open=%d\n", result);
    if (result == 0) {
        SDL_Delay(300);  // paused: the device writes silence, the ring fills
        const char* bytes = std::getenv("VT_MUSIC_PLAY_BYTES");
        long played_from = file_size("out.raw");
        music_play();
        // The size again once play has returned: a child held up between
        // the two calls lets the device write silence meanwhile.
        long played_to = file_size("out.raw");
        long target = played_to + (bytes ? std::atol(bytes) : 0);
        std::printf("played_from=%ld played_to=%ld device_frames=%u\n", played_from, played_to,
                    unsigned(music_device_buffer_frames()));
        for (int waited = 0; waited < 20000 && file_size("out.raw") < target; waited += 10) SDL_Delay(10);
        music_close();
    }
    SDL_Quit();
    std::printf("fds=%d/%d\n", fds_before, open_fd_count());
}

struct ChildRun {
    VtRun run;
    bool opened;
    bool fds_same;
    bool captured;     // the disk driver wrote out.raw
    long played_from;  // the capture's size just before play, -1 if unknown
    long played_to;    // and just after play returned
    unsigned device_frames;
};

ChildRun run_child(const std::string& dir, const std::string& name, std::vector<std::string> env = {}) {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    self[n > 0 ? n : 0] = 0;
    env.push_back("VT_MUSIC_NAME=" + name);
    bool has_driver = false;
    for (const std::string& e : env) has_driver |= e.rfind("SDL_AUDIODRIVER=", 0) == 0;
    if (!has_driver) env.push_back("SDL_AUDIODRIVER=disk");
    env.push_back("SDL_DISKAUDIOFILE=out.raw");
    ChildRun c;
    c.run = vt_test_run({self, "--gtest_also_run_disabled_tests", "--gtest_filter=MusicChild.DISABLED_Open"}, dir, env,
                        60000);
    c.opened = c.run.out.find("open=0\n") != std::string::npos;
    int before = -1, after = -2;
    size_t at = c.run.out.find("fds=");
    if (at != std::string::npos) std::sscanf(c.run.out.c_str() + at, "fds=%d/%d", &before, &after);
    c.fds_same = before == after;
    c.played_from = c.played_to = -1;
    c.device_frames = 0;
    at = c.run.out.find("played_from=");
    if (at != std::string::npos)
        std::sscanf(c.run.out.c_str() + at, "played_from=%ld played_to=%ld device_frames=%u", &c.played_from,
                    &c.played_to, &c.device_frames);
    c.captured = file_size((dir + "/out.raw").c_str()) >= 0;
    return c;
}

std::vector<uint8_t> fixture(const char* name) {
    return vt_test_read_file(vt_test_source(std::string("tests/data/music/") + name));
}

// A fixture decoded by the player's own decoder onto two channels, as the
// player decodes it: the bytes to expect. rate gets the file's rate.
std::vector<uint8_t> reference_pcm(const char* name = "chord.ogg", unsigned* rate = nullptr) {
    std::vector<uint8_t> pcm;
    int error = 0;
    stb_vorbis* v =
        stb_vorbis_open_filename(vt_test_source(std::string("tests/data/music/") + name).c_str(), &error, nullptr);
    EXPECT_NE(v, nullptr) << name;
    if (!v) return pcm;
    if (rate) *rate = stb_vorbis_get_info(v).sample_rate;
    short samples[8192];
    int frames;
    while ((frames = stb_vorbis_get_samples_short_interleaved(v, 2, samples, 8192)) > 0) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(samples);
        pcm.insert(pcm.end(), p, p + size_t(frames) * 4);
    }
    stb_vorbis_close(v);
    return pcm;
}

size_t first_nonzero(const std::vector<uint8_t>& bytes) {
    size_t i = 0;
    while (i < bytes.size() && bytes[i] == 0) ++i;
    return i;
}

// The capture holds silence, then the reference from its first non-zero
// byte on (the whole of it when `whole`, else as much as was captured),
// then only silence. Returns where the reference's first byte landed. The
// disk driver writes whole callbacks of `callback` bytes.
size_t expect_capture_matches(const std::vector<uint8_t>& capture, const std::vector<uint8_t>& reference, bool whole,
                              size_t callback = 32768) {
    EXPECT_EQ(capture.size() % callback, 0u) << "the disk driver writes whole callbacks";
    size_t c = first_nonzero(capture), f = first_nonzero(reference);
    EXPECT_LT(c, capture.size()) << "no music captured";
    EXPECT_LT(f, reference.size());
    if (c >= capture.size() || f >= reference.size() || c < f) {
        ADD_FAILURE() << "music starts too early: " << c;
        return 0;
    }
    size_t start = c - f;
    size_t n = std::min(reference.size(), capture.size() - start);
    if (whole) {
        EXPECT_EQ(n, reference.size()) << "the capture ends inside the music";
    }
    for (size_t i = 0; i < n; ++i)
        if (capture[start + i] != reference[i]) {
            ADD_FAILURE() << "capture differs from the decoded file at byte " << i << " of the music";
            return start;
        }
    for (size_t i = start + n; i < capture.size(); ++i)
        if (capture[i] != 0) {
            ADD_FAILURE() << "sound after the end of the music at capture byte " << i;
            break;
        }
    return start;
}

TEST(MusicStream, PlaysTheFileExactlyOnceThenSilence) {
    std::string dir = vt_test_tmpdir();
    ASSERT_TRUE(vt_test_write_file(dir + "/t.ogg", fixture("chord.ogg")));
    std::vector<uint8_t> reference = reference_pcm();
    ASSERT_GT(reference.size(), 400000u);
    // The music, the lead and a little more than one ring of silence after.
    ChildRun c =
        run_child(dir, "t.ogg", {"VT_MUSIC_PLAY_BYTES=" + std::to_string(reference.size() + 8192 + 11 * 32768)});
    ASSERT_TRUE(c.opened) << c.run.out << c.run.err;
    EXPECT_EQ(c.run.status, 0) << c.run.out << c.run.err;
    EXPECT_TRUE(c.fds_same) << c.run.out;
    std::vector<uint8_t> capture = vt_test_read_file(dir + "/out.raw");
    size_t start = expect_capture_matches(capture, reference, true);
    // Paused periods are silent; the first period played starts with the
    // 8192-byte lead of silence.
    EXPECT_EQ(start % 32768, 8192u);
    EXPECT_GE(capture.size() - start - reference.size(), size_t(MUSIC_RING_BYTES))
        << "the tail is too short to show a replay";
}

// Mono and other rates play: the device runs at the file's rate (the disk
// driver writes what the device gets, so the capture is the decoded file
// unchanged), a mono file on both channels, for as long as the file lasts.
TEST(MusicStream, PlaysMonoAndOtherRates) {
    struct Case {
        const char* file;
        unsigned rate;
        bool mono;
    } cases[] = {
        {"chord_mono.ogg", 44100, true},
        {"chord_48k.ogg", 48000, false},
        {"chord_22k.ogg", 22050, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string dir = vt_test_tmpdir();
        ASSERT_TRUE(vt_test_write_file(dir + "/t.ogg", fixture(c.file)));
        unsigned rate = 0;
        std::vector<uint8_t> reference = reference_pcm(c.file, &rate);
        EXPECT_EQ(rate, c.rate);
        // The files hold half a second of music.
        EXPECT_EQ(reference.size(), size_t(c.rate / 2) * 4);
        if (c.mono) {
            for (size_t i = 0; i + 4 <= reference.size(); i += 4)
                ASSERT_EQ(std::memcmp(&reference[i], &reference[i + 2], 2), 0) << "frame " << i / 4;
        }
        ChildRun r =
            run_child(dir, "t.ogg", {"VT_MUSIC_PLAY_BYTES=" + std::to_string(reference.size() + 8192 + 2 * 32768)});
        ASSERT_TRUE(r.opened) << r.run.out << r.run.err;
        EXPECT_EQ(r.run.status, 0) << r.run.out << r.run.err;
        EXPECT_TRUE(r.fds_same) << r.run.out;
        std::vector<uint8_t> capture = vt_test_read_file(dir + "/out.raw");
        const size_t callback = size_t(music_device_frames(rate)) * 4;
        size_t start = expect_capture_matches(capture, reference, true, callback);
        EXPECT_EQ(start % callback, music_lead_bytes(rate));
    }
}

// The music starts as soon after the play at every rate: the stream time
// from the capture's end once play has returned to the end of the first
// callback that holds music (when the device has played it out) is one
// device buffer of 128 to 186 ms, or two when the device was between its
// callback and its write; with 8192 frames at every rate it was 1.02 s at
// 8000 Hz. In that callback the music follows a lead of 46 ms of silence.
TEST(MusicStream, StartsAsSoonAtEveryRate) {
    struct Case {
        const char* file;
        unsigned rate;
    } cases[] = {
        {"chord_8k.ogg", 8000},   {"chord_22k.ogg", 22050}, {"chord_mono.ogg", 44100},
        {"chord_48k.ogg", 48000}, {"chord_96k.ogg", 96000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string dir = vt_test_tmpdir();
        ASSERT_TRUE(vt_test_write_file(dir + "/t.ogg", fixture(c.file)));
        unsigned rate = 0;
        std::vector<uint8_t> reference = reference_pcm(c.file, &rate);
        ASSERT_EQ(rate, c.rate);
        // Played for 0.45 s of the stream: long enough for two device buffers.
        ChildRun r = run_child(dir, "t.ogg", {"VT_MUSIC_PLAY_BYTES=" + std::to_string(rate * 4 * 45 / 100)});
        ASSERT_TRUE(r.opened) << r.run.out << r.run.err;
        ASSERT_GE(r.played_from, 0) << r.run.out;
        ASSERT_GT(r.device_frames, 0u) << r.run.out;
        const size_t callback = size_t(r.device_frames) * 4;
        std::vector<uint8_t> capture = vt_test_read_file(dir + "/out.raw");
        size_t start = expect_capture_matches(capture, reference, false, callback);
        ASSERT_GE(r.played_to, r.played_from) << r.run.out;
        ASSERT_GE(start, size_t(r.played_to));
        const double bytes_per_second = 4.0 * rate;
        // Whole callbacks of silence written once play had returned: at
        // most the one under way then. Counted from play's return, not its
        // call, so a child the scheduler holds up does not move it.
        const size_t after_play = start - size_t(r.played_to);
        const double out_by = double((after_play / callback + 1) * callback) / bytes_per_second;
        const double lead = double((start - size_t(r.played_from)) % callback) / bytes_per_second;
        EXPECT_GE(lead, 0.045);
        EXPECT_LE(lead, 0.047);
        EXPECT_LE(out_by, 2 * 0.1858 + 0.001) << "the music was out of the device only after " << out_by << " s";
        const double period = double(callback) / bytes_per_second;
        EXPECT_GE(period, 0.12);
        EXPECT_LE(period, 0.1858 + 0.001);
    }
}

TEST(MusicStream, FoundUnderMusicFolder) {
    std::string dir = vt_test_tmpdir();
    ASSERT_EQ(mkdir((dir + "/music").c_str(), 0755), 0);
    ASSERT_TRUE(vt_test_write_file(dir + "/music/t.ogg", fixture("chord.ogg")));
    // A directory of that name in the working folder is passed over.
    ASSERT_EQ(mkdir((dir + "/t.ogg").c_str(), 0755), 0);
    ChildRun c = run_child(dir, "t.ogg", {"VT_MUSIC_PLAY_BYTES=" + std::to_string(4 * 32768)});
    ASSERT_TRUE(c.opened) << c.run.out << c.run.err;
    EXPECT_EQ(c.run.status, 0) << c.run.out << c.run.err;
    EXPECT_TRUE(c.fds_same) << c.run.out;
    expect_capture_matches(vt_test_read_file(dir + "/out.raw"), reference_pcm(), false);
}

// A link is followed (users link their music into a demo's folder), and a
// name that merely begins with '.' is a file name like any other.
TEST(MusicStream, LinksAndDotNamesPlay) {
    struct Case {
        const char* what;
        const char* name;
        bool link;
    } cases[] = {
        {"a symbolic link", "t.ogg", true},
        {"a link under music/", "music/t.ogg", true},
        {"a leading dot", ".x.ogg", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string top = vt_test_tmpdir();
        std::string dir = top + "/demo";
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
        ASSERT_EQ(mkdir((dir + "/music").c_str(), 0755), 0);
        std::string path = dir + "/" + c.name;
        if (c.link) {
            ASSERT_TRUE(vt_test_write_file(top + "/real.ogg", fixture("chord.ogg")));
            ASSERT_EQ(symlink((top + "/real.ogg").c_str(), path.c_str()), 0);
        } else {
            ASSERT_TRUE(vt_test_write_file(path, fixture("chord.ogg")));
        }
        std::string name = c.name;
        name = name.substr(name.rfind('/') + 1);
        ChildRun r = run_child(dir, name, {"VT_MUSIC_PLAY_BYTES=" + std::to_string(4 * 32768)});
        ASSERT_TRUE(r.opened) << r.run.out << r.run.err;
        EXPECT_EQ(r.run.status, 0) << r.run.out << r.run.err;
        EXPECT_TRUE(r.fds_same) << r.run.out;
        expect_capture_matches(vt_test_read_file(dir + "/out.raw"), reference_pcm(), false);
    }
}

// A name may lead into folders below the working folder, with either
// separator on every program; it is looked up as it stands, then under
// music/.
TEST(MusicStream, NamesWithFoldersPlay) {
    struct Case {
        const char* name;
        const char* file;  // where the music lies, below the working folder
    } cases[] = {
        {"music/t.ogg", "music/t.ogg"},
        {"sub\\t.ogg", "sub/t.ogg"},
        {"deeper/t.ogg", "music/deeper/t.ogg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string dir = vt_test_tmpdir();
        for (const char* folder : {"/music", "/sub", "/music/deeper"})
            ASSERT_EQ(mkdir((dir + folder).c_str(), 0755), 0);
        ASSERT_TRUE(vt_test_write_file(dir + "/" + c.file, fixture("chord.ogg")));
        ChildRun r = run_child(dir, c.name, {"VT_MUSIC_PLAY_BYTES=" + std::to_string(3 * 32768)});
        ASSERT_TRUE(r.opened) << r.run.out << r.run.err;
        EXPECT_EQ(r.run.status, 0) << r.run.out << r.run.err;
        expect_capture_matches(vt_test_read_file(dir + "/out.raw"), reference_pcm(), false);
    }
}

std::vector<uint8_t> bytes_of(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Ogg's page checksum: CRC-32, polynomial 0x04c11db7, not reflected, zero start.
uint32_t ogg_crc(const uint8_t* p, size_t n) {
    uint32_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc ^= uint32_t(p[i]) << 24;
        for (int b = 0; b < 8; ++b) crc = crc & 0x80000000u ? crc << 1 ^ 0x04c11db7u : crc << 1;
    }
    return crc;
}

// The Ogg file with another sample rate in its identification header (the
// first page, one packet), the page checksum made to match.
std::vector<uint8_t> with_sample_rate(std::vector<uint8_t> ogg, uint32_t rate) {
    const size_t packet = 28;  // 27 header bytes and one lacing value
    size_t page_end = packet + ogg[27];
    for (int i = 0; i < 4; ++i) ogg[packet + 12 + i] = uint8_t(rate >> (8 * i));
    for (int i = 0; i < 4; ++i) ogg[22 + i] = 0;
    uint32_t crc = ogg_crc(ogg.data(), page_end);
    for (int i = 0; i < 4; ++i) ogg[22 + i] = uint8_t(crc >> (8 * i));
    return ogg;
}

// The Ogg file with one 32-bit field of its comment header replaced: the
// vendor length (field 0) or the comment count (field 1).
std::vector<uint8_t> with_comment_field(std::vector<uint8_t> ogg, int field, uint32_t value) {
    static const uint8_t tag[] = {3, 'v', 'o', 'r', 'b', 'i', 's'};
    auto it = std::search(ogg.begin(), ogg.end(), tag, tag + sizeof tag);
    EXPECT_NE(it, ogg.end());
    if (it == ogg.end()) return ogg;
    size_t at = size_t(it - ogg.begin()) + sizeof tag;
    if (field == 1) at += 4 + (ogg[at] | ogg[at + 1] << 8 | ogg[at + 2] << 16 | uint32_t(ogg[at + 3]) << 24);
    for (int i = 0; i < 4; ++i) ogg[at + i] = uint8_t(value >> (8 * i));
    return ogg;
}

TEST(MusicStream, FailureTable) {
    std::vector<uint8_t> ogg = fixture("chord.ogg");
    ASSERT_GT(ogg.size(), 1000u);
    std::vector<uint8_t> corrupt = bytes_of("OggS");
    for (int i = 0; i < 4000; ++i) corrupt.push_back(uint8_t(i * 37 + 11));
    std::vector<uint8_t> truncated(ogg.begin(), ogg.begin() + 60);
    std::vector<uint8_t> id3 = bytes_of(std::string("ID3\x03\0\0\0\0\0\x0a", 10) + std::string(2000, 'x'));

    enum Setup { NOTHING, FILE_T, DIRECTORY, FIFO, LINK_FIFO, PARENT_FILE };
    struct Case {
        const char* what;
        Setup setup;
        std::vector<uint8_t> content;
        const char* name;
        std::vector<std::string> env;
        const char* out;  // expected on stdout ("" for nothing)
        const char* err;  // expected within stderr, or null
    } cases[] = {
        {"missing", NOTHING, {}, "t.ogg", {}, "Error: cannot open t.ogg!\n", nullptr},
        {"no name", NOTHING, {}, "", {"VT_MUSIC_NULL=1"}, "", nullptr},
        {"empty name", FILE_T, ogg, "", {}, "", nullptr},
        {"not Ogg (ID3)", FILE_T, id3, "t.ogg", {}, "", nullptr},
        {"two bytes", FILE_T, bytes_of("Og"), "t.ogg", {}, "", nullptr},
        {"empty file", FILE_T, {}, "t.ogg", {}, "", nullptr},
        {"corrupt OggS", FILE_T, corrupt, "t.ogg", {}, "", nullptr},
        {"truncated Ogg", FILE_T, truncated, "t.ogg", {}, "", nullptr},
        // Lengths past the end of the comment packet: no 2 GB allocation, and
        // no comment pointers freed that were never set.
        {"vendor length past its packet", FILE_T, with_comment_field(ogg, 0, 0x7ffffff0u), "t.ogg", {}, "", nullptr},
        {"comment count past its packet", FILE_T, with_comment_field(ogg, 1, 1000), "t.ogg", {}, "", nullptr},
        {"comment count of 2^32 - 1", FILE_T, with_comment_field(ogg, 1, 0xffffffffu), "t.ogg", {}, "", nullptr},
        // Rates no audio device plays (SDL would need gigabytes to convert
        // from a few Hz) are refused like a damaged file.
        {"7999 Hz", FILE_T, with_sample_rate(ogg, 7999), "t.ogg", {}, "", nullptr},
        {"3 Hz", FILE_T, with_sample_rate(ogg, 3), "t.ogg", {}, "", nullptr},
        {"192001 Hz", FILE_T, with_sample_rate(ogg, 192001), "t.ogg", {}, "", nullptr},
        {"2^32 - 1 Hz", FILE_T, with_sample_rate(ogg, 0xffffffffu), "t.ogg", {}, "", nullptr},
        {"no such audio driver", FILE_T, ogg, "t.ogg", {"SDL_AUDIODRIVER=nosuch"}, "", "Couldn't open audio: "},
        {"a directory", DIRECTORY, {}, "t.ogg", {}, "Error: cannot open t.ogg!\n", nullptr},
        {"a FIFO", FIFO, {}, "t.ogg", {}, "Error: cannot open t.ogg!\n", nullptr},
        {"a link to a FIFO", LINK_FIFO, {}, "t.ogg", {}, "Error: cannot open t.ogg!\n", nullptr},
        {"the name .", NOTHING, {}, ".", {}, "Error: cannot open .!\n", nullptr},
        {"the name ..", NOTHING, {}, "..", {}, "Error: cannot open ..!\n", nullptr},
        {"a path out of the folder", PARENT_FILE, ogg, "../t.ogg", {}, "Error: cannot open ../t.ogg!\n", nullptr},
        {"a path down and out",
         PARENT_FILE,
         ogg,
         "music/../../t.ogg",
         {},
         "Error: cannot open music/../../t.ogg!\n",
         nullptr},
        {"an absolute path", PARENT_FILE, ogg, "", {}, "", nullptr},  // name set below
        {"a control byte", FILE_T, ogg, "t\x01.ogg", {}, "Error: cannot open t?.ogg!\n", nullptr},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string top = vt_test_tmpdir();
        std::string dir = top + "/demo";
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
        ASSERT_EQ(mkdir((dir + "/music").c_str(), 0755), 0);
        std::string name = c.name;
        std::string target = dir + "/" + (name.empty() || name[0] == '.' ? "t.ogg" : name);
        switch (c.setup) {
            case NOTHING: break;
            case FILE_T: ASSERT_TRUE(vt_test_write_file(target, c.content)); break;
            case DIRECTORY: ASSERT_EQ(mkdir(target.c_str(), 0755), 0); break;
            case FIFO: ASSERT_EQ(mkfifo(target.c_str(), 0644), 0); break;
            case LINK_FIFO:
                ASSERT_EQ(mkfifo((top + "/fifo").c_str(), 0644), 0);
                ASSERT_EQ(symlink((top + "/fifo").c_str(), target.c_str()), 0);
                break;
            case PARENT_FILE: ASSERT_TRUE(vt_test_write_file(top + "/t.ogg", c.content)); break;
        }
        std::string out = c.out;
        if (std::string(c.what) == "an absolute path") {
            name = top + "/t.ogg";
            out = "Error: cannot open " + name + "!\n";
        }
        ChildRun r = run_child(dir, name, c.env);
        EXPECT_FALSE(r.run.timed_out);
        EXPECT_EQ(r.run.status, 0) << r.run.out << r.run.err;
        EXPECT_NE(r.run.out.find("open=1\n"), std::string::npos) << r.run.out;
        EXPECT_FALSE(r.captured) << "an audio device was opened";
        EXPECT_TRUE(r.fds_same) << "a file stayed open: " << r.run.out;
        // What music_open wrote comes before the child's own report.
        std::string said = r.run.out.substr(0, r.run.out.find("open=1\n"));
        const std::string run_line = "[ RUN      ] MusicChild.DISABLED_Open\n";
        size_t run_at = said.rfind(run_line);
        if (run_at != std::string::npos) said = said.substr(run_at + run_line.size());
        EXPECT_EQ(said, out);
        if (c.err) {
            EXPECT_NE(r.run.err.find(c.err), std::string::npos) << r.run.err;
        } else {
            EXPECT_EQ(r.run.err.find("Couldn't open audio"), std::string::npos) << r.run.err;
        }
    }
}

}  // namespace
