// vtpack OUT.dpk FOLDER: packs a demo folder into a package.
//   FOLDER/loading.xml, FOLDER/demo.xml -> "loading.xmlz", "demo.xmlz" (compressed)
//   FOLDER/models/*                     -> compressed, under the file's name
//   FOLDER/bitmaps/*                    -> stored as they are
// A compressed entry is the 32-bit little-endian inflated length, then zlib.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "database/dpk.h"
#include "vtpack_entry.h"

namespace {

const size_t kMaxName = 31;  // the player's name fields keep 31 characters

struct Staging {
    std::string dir;                 // the temporary folder, our working directory
    std::vector<std::string> files;  // relative to dir, removed at the end
};

bool read_whole(const std::string& path, std::vector<uint8_t>* out) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    out->clear();
    uint8_t buf[65536];
    size_t got;
    while ((got = fread(buf, 1, sizeof buf, f)) > 0) {
        if (out->size() + got > 0xFFFFFFFFu) {
            fclose(f);
            return false;
        }
        out->insert(out->end(), buf, buf + got);
    }
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

bool write_whole(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

// Why a path that is not a folder cannot be packed: null for a regular file
// (links followed), or for a name that vanished meanwhile (*gone).
const char* unpackable(const std::string& path, bool* gone) {
    *gone = false;
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) return nullptr;
        if (S_ISFIFO(st.st_mode)) return "a FIFO, not a file";
        if (S_ISSOCK(st.st_mode)) return "a socket, not a file";
        return "a device, not a file";
    }
    if (errno == ENOENT) {
        struct stat link;
        if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) return "a link to nothing";
        *gone = true;
        return nullptr;
    }
    return strerror(errno);
}

// The regular files of a folder, sorted, into names; an absent folder has
// none and folders in it are passed over. A folder that cannot be listed in
// full, or that holds anything else that is not a file (a FIFO, a device, a
// link to nothing), is an error (false).
bool files_in(const std::string& dir, std::vector<std::string>* names) {
    names->clear();
    DIR* d = opendir(dir.c_str());
    if (!d) {
        if (errno == ENOENT) return true;
        fprintf(stderr, "vtpack: cannot list %s: %s\n", dir.c_str(), strerror(errno));
        return false;
    }
    bool ok = true;
    for (;;) {
        errno = 0;
        dirent* e = readdir(d);
        if (!e) {
            if (errno != 0) {
                fprintf(stderr, "vtpack: cannot list %s: %s\n", dir.c_str(), strerror(errno));
                ok = false;
            }
            break;
        }
        std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        const std::string path = dir + "/" + n;
        bool gone = false;
        if (const char* why = unpackable(path, &gone)) {
            fprintf(stderr, "vtpack: cannot pack %s: %s\n", path.c_str(), why);
            ok = false;
            break;
        }
        struct stat st;
        if (!gone && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) names->push_back(n);
    }
    closedir(d);
    std::sort(names->begin(), names->end());
    return ok;
}

bool check_name(const std::string& name, std::vector<std::string>* taken) {
    if (name.size() > kMaxName) {
        fprintf(stderr, "vtpack: entry name longer than %zu characters: %s\n", kMaxName, name.c_str());
        return false;
    }
    if (std::find(taken->begin(), taken->end(), name) != taken->end()) {
        fprintf(stderr, "vtpack: two files give the entry name %s\n", name.c_str());
        return false;
    }
    taken->push_back(name);
    return true;
}

void clean_up(const Staging& s) {
    for (const std::string& f : s.files) unlink(f.c_str());
    rmdir("z");
    rmdir("r");
    if (chdir("/") == 0) rmdir(s.dir.c_str());
}

std::string absolute(const std::string& path, const std::string& cwd) {
    return !path.empty() && path[0] == '/' ? path : cwd + "/" + path;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: vtpack OUT.dpk FOLDER\n");
        return 2;
    }
    char cwd_buf[PATH_MAX];
    if (!getcwd(cwd_buf, sizeof cwd_buf)) {
        perror("vtpack: getcwd");
        return 1;
    }
    const std::string out_path = absolute(argv[1], cwd_buf);
    char folder_buf[PATH_MAX];
    if (!realpath(argv[2], folder_buf)) {
        fprintf(stderr, "vtpack: cannot open folder %s\n", argv[2]);
        return 1;
    }
    const std::string folder = folder_buf;

    // Work out every entry before touching anything.
    struct Job {
        std::string name, source;
        bool compress;
    };
    std::vector<Job> jobs = {{"loading.xmlz", folder + "/loading.xml", true},
                             {"demo.xmlz", folder + "/demo.xml", true}};
    // The descriptions are read whole: a FIFO there would never end.
    for (const Job& j : jobs) {
        bool gone = false;
        if (const char* why = unpackable(j.source, &gone)) {
            fprintf(stderr, "vtpack: cannot pack %s: %s\n", j.source.c_str(), why);
            return 1;
        }
    }
    std::vector<std::string> models, bitmaps;
    if (!files_in(folder + "/models", &models) || !files_in(folder + "/bitmaps", &bitmaps)) return 1;
    for (const std::string& n : models) jobs.push_back({n, folder + "/models/" + n, true});
    for (const std::string& n : bitmaps) jobs.push_back({n, folder + "/bitmaps/" + n, false});
    std::vector<std::string> taken;
    for (const Job& j : jobs)
        if (!check_name(j.name, &taken)) return 1;

    // List directories hold 32 characters: stage under short relative names.
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vtpack_XXXXXX";
    std::vector<char> dir_buf(pattern.begin(), pattern.end());
    dir_buf.push_back('\0');
    if (!mkdtemp(dir_buf.data())) {
        perror("vtpack: mkdtemp");
        return 1;
    }
    Staging staging{dir_buf.data(), {}};
    if (chdir(staging.dir.c_str()) != 0 || mkdir("z", 0700) != 0 || mkdir("r", 0700) != 0) {
        perror("vtpack: staging folder");
        clean_up(staging);
        return 1;
    }

    bool ok = true;
    DpkList* list = dpk_list_create();
    if (!list) ok = false;
    for (const Job& j : jobs) {
        if (!ok) break;
        std::vector<uint8_t> bytes, packed;
        if (!read_whole(j.source, &bytes)) {
            fprintf(stderr, "vtpack: cannot read %s\n", j.source.c_str());
            ok = false;
            break;
        }
        std::string staged = (j.compress ? "z/" : "r/") + j.name;
        if (j.compress) {
            ok = vtpack_compress_entry(bytes.data(), bytes.size(), &packed) && write_whole(staged, packed);
        } else {
            ok = write_whole(staged, bytes);
        }
        if (!ok) {
            fprintf(stderr, "vtpack: cannot stage %s\n", j.name.c_str());
            break;
        }
        staging.files.push_back(staged);
        dpk_list_add(list, j.name.c_str(), j.compress ? "z/" : "r/");
    }
    if (ok && dpk_write(list, out_path.c_str()) != 0) {
        fprintf(stderr, "vtpack: cannot write %s\n", out_path.c_str());
        ok = false;
    }
    dpk_list_free(list);
    clean_up(staging);
    if (!ok) return 1;
    printf("vtpack: %zu entries in %s\n", jobs.size(), out_path.c_str());
    return 0;
}
