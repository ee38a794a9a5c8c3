// bench_content: micro-benchmarks of the Layer generators, the graph
// operators, the Effect2D generators, the Genmesh types and the tunnel, the
// mipmap box filter and the model and image readers. Each checks the
// checksum of its output against the one recorded from the reference code,
// so a faster version is proven to give the same bytes.
//
//   VT_BENCH_RECORD=1 bench_content   prints the checksums to record
//   VT_SAMPLE_DPK=PATH                 the package the reader benchmarks read
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <vector>

#include "bench_checksums.h"
#include "bench_support.h"
#include "content/gen_kernels.h"
#include "content/texgen.h"
#include "database/cosine.h"

namespace {

bool failed = false;
bool recording = false;

struct Goal {
    std::string name;
    double max_ratio;
    const char* why;
};
std::vector<Goal> goals;
std::vector<std::string> dispatched;
struct Ratio {
    std::string over, under;
    double max_ratio;
    const char* what;
};
std::vector<Ratio> ratios;

// Keeps each benchmark's fastest repetition for the goal table printed at
// the end (a loaded machine only ever slows a repetition down).
class Collector : public benchmark::ConsoleReporter {
public:
    std::map<std::string, Run> runs;
    void ReportRuns(const std::vector<Run>& report) override {
        std::vector<Run> shown;  // the repetitions themselves, not their mean and spread
        for (const Run& r : report) {
            if (r.error_occurred) failed = true;
            if (r.run_type != Run::RT_Iteration) continue;
            shown.push_back(r);
            const std::string name = r.run_name.function_name;
            auto it = runs.find(name);
            if (it == runs.end() || r.error_occurred ||
                (!it->second.error_occurred &&
                 r.cpu_accumulated_time / static_cast<double>(r.iterations) <
                     it->second.cpu_accumulated_time / static_cast<double>(it->second.iterations)))
                runs[name] = r;
        }
        if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
    }
};

// CPU time of one call: the code runs on one core, and time the machine
// gave to other processes does not count.
double ms_per_iteration(const benchmark::BenchmarkReporter::Run& r) {
    const double seconds = r.cpu_accumulated_time / static_cast<double>(r.iterations);
    return seconds * 1e3;
}

// The reference the goals are measured against: per byte of an RGB image a
// conversion to float, a multiply-add, a division and a store, the work of
// a simple generator.
__attribute__((noinline)) void reference_pass(const uint8_t* in, uint8_t* out, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const float v = static_cast<float>(in[i]) * 0.75f + 16.0f;
        out[i] = static_cast<uint8_t>(v / (1.0f + static_cast<float>(i & 3)));
    }
}

double thread_cpu_ms() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

}  // namespace

uint64_t bench_hash(const void* bytes, size_t size, uint64_t h) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < size; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
    return h;
}

bool bench_check(benchmark::State& state, const std::string& name, uint64_t hash) {
    if (recording) {
        std::printf("    {\"%s\", 0x%016llxull},\n", name.c_str(), static_cast<unsigned long long>(hash));
        return true;
    }
    for (unsigned i = 0; i < bench_checksum_count; ++i) {
        const BenchChecksum& c = bench_checksums[i];
        if (name != c.name) continue;
        if (c.hash == hash) {
            state.SetLabel("checksum ok");
            return true;
        }
        char text[160];
        std::snprintf(text, sizeof text, "CHECKSUM MISMATCH: output 0x%016llx, recorded 0x%016llx",
                      static_cast<unsigned long long>(hash), static_cast<unsigned long long>(c.hash));
        std::fprintf(stderr, "bench_content: %s: %s\n", name.c_str(), text);
        state.SkipWithError(text);
        failed = true;
        return false;
    }
    std::fprintf(stderr, "bench_content: %s: no recorded checksum\n", name.c_str());
    state.SkipWithError("no recorded checksum");
    failed = true;
    return false;
}

void bench_goal(const std::string& name, double max_ratio, const char* why_missed) {
    goals.push_back(Goal{name, max_ratio, why_missed});
}

double bench_reference_ms(int side) {
    const size_t n = static_cast<size_t>(side) * side * 3;
    std::vector<uint8_t> in(n), out(n);
    for (size_t i = 0; i < n; ++i) in[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
    double best = 1e30;
    for (int k = 0; k < 3; ++k) {
        const double start = thread_cpu_ms();
        reference_pass(in.data(), out.data(), n);
        benchmark::DoNotOptimize(out.data());
        const double ms = thread_cpu_ms() - start;
        if (ms < best) best = ms;
    }
    return best;
}

void bench_set_reference(benchmark::State& state, double ms) { state.counters["ref_ms"] = ms; }

void bench_ratio(const std::string& over, const std::string& under, double max_ratio, const char* what) {
    ratios.push_back(Ratio{over, under, max_ratio, what});
}

void bench_register_dispatched(const std::string& name, const std::function<void(benchmark::State&)>& fn) {
    benchmark::RegisterBenchmark(name.c_str(), fn)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((name + "/baseline").c_str(), [fn](benchmark::State& state) {
        const GenKernels* chosen = gen_kernels;
        gen_kernels_use(&gen_kernels_baseline);
        fn(state);
        gen_kernels_use(chosen);
    })->Unit(benchmark::kMicrosecond);
    dispatched.push_back(name);
}

std::string bench_sample_path() {
    const char* path = std::getenv("VT_SAMPLE_DPK");
    return path ? path : "";
}

int main(int argc, char** argv) {
    recording = std::getenv("VT_BENCH_RECORD") != nullptr;
    cosine_build_table();
    texgen_create_blend_tiles();
    // First, while the allocator is as at a player's start: once the
    // generators' large blocks are freed its mmap threshold is higher, and
    // every package load then pays tens of ms of clearing and unmapping.
    bench_register_directory();
    bench_register_layers();
    bench_register_graph();
    bench_register_effect2d();
    bench_register_genmesh();
    bench_register_mipmaps();
    bench_register_readers();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    Collector collector;
    if (recording) std::printf("Checksums of this build's output:\n");
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();
    bench_remove_directories();

    if (!dispatched.empty() && !recording) {
        std::printf(
            "\nKernels built for this CPU (%s) against the baseline build, the same code timed in this run\n"
            "(the fastest repetition of each), baseline time / dispatched time:\n",
            gen_kernels->name);
        for (const std::string& name : dispatched) {
            auto fast = collector.runs.find(name);
            auto base = collector.runs.find(name + "/baseline");
            if (fast == collector.runs.end() || base == collector.runs.end()) continue;
            if (fast->second.error_occurred || base->second.error_occurred) continue;
            const double f = ms_per_iteration(fast->second), b = ms_per_iteration(base->second);
            std::printf("  %-34s %6.2f   (%.3f ms / %.3f ms)\n", name.c_str(), b / f, b, f);
        }
    }

    int unmet = 0;
    if (!goals.empty() && !recording) {
        std::printf(
            "\nGoals: CPU time of one call on one core (the fastest repetition) over that of a reference loop\n"
            "of the same image size timed in the same repetition, just before and after it (ref_ms above,\n"
            "the best of 6: per byte a conversion, a multiply-add, a division):\n");
        for (const Goal& g : goals) {
            auto it = collector.runs.find(g.name);
            if (it == collector.runs.end()) continue;
            const auto& r = it->second;
            auto ref = r.counters.find("ref_ms");
            if (r.error_occurred || ref == r.counters.end()) {
                std::printf("  %-34s not measured: %s\n", g.name.c_str(),
                            r.error_occurred ? r.error_message.c_str() : "no reference");
                continue;
            }
            const double ms = ms_per_iteration(r), ref_ms = ref->second.value;
            const bool met = ms <= g.max_ratio * ref_ms;
            unmet += !met;
            std::printf("  %-34s %6.2f (%.3f ms / %.3f ms)   goal <= %.2f   %s%s%s\n", g.name.c_str(), ms / ref_ms, ms,
                        ref_ms, g.max_ratio, met ? "met" : "NOT MET", met || !g.why ? "" : ": ",
                        met || !g.why ? "" : g.why);
        }
    }
    if (!ratios.empty() && !recording) {
        std::printf("\nRatios (CPU time of one call, the fastest repetition of each above):\n");
        for (const Ratio& q : ratios) {
            auto over = collector.runs.find(q.over), under = collector.runs.find(q.under);
            if (over == collector.runs.end() || under == collector.runs.end() || over->second.error_occurred ||
                under->second.error_occurred) {
                std::printf("  %s: not measured\n", q.what);
                continue;
            }
            const double a = ms_per_iteration(over->second), b = ms_per_iteration(under->second);
            const bool met = a <= q.max_ratio * b;
            unmet += !met;
            std::printf("  %s: %.2f (%.3f ms / %.3f ms)   goal <= %.0f   %s\n", q.what, a / b, a, b, q.max_ratio,
                        met ? "met" : "NOT MET");
        }
    }
    texgen_free_blend_tiles();
    cosine_free_table();
    if (failed) {
        std::fprintf(stderr, "bench_content: FAILED (a checksum differs or a benchmark could not run)\n");
        return 1;
    }
    if (unmet) {
        std::fprintf(stderr, "bench_content: %d goal%s not met\n", unmet, unmet == 1 ? "" : "s");
        return 3;
    }
    return 0;
}
