// Shared parts of the generator micro-benchmarks: output checksums checked
// against the figures recorded from the reference code, and the goals.
#pragma once
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// FNV-1a over a byte range, chained through h.
uint64_t bench_hash(const void* bytes, size_t size, uint64_t h = 1469598103934665603ull);

// Compares the checksum of a benchmark's output with the recorded one. A
// mismatch (or a missing record) stops the benchmark with an error and makes
// the program fail; with VT_BENCH_RECORD set the checksum is printed instead.
bool bench_check(benchmark::State& state, const std::string& name, uint64_t hash);

// A goal shown after the run: the benchmark's time per iteration at most
// max_ratio times the reference time it set (bench_set_reference).
void bench_goal(const std::string& name, double max_ratio, const char* why_missed);

// The CPU time (ms) of a reference loop over a side x side RGB image, the
// best of 3; a benchmark with a goal times it just before and after its
// timed loop and sets the lesser with bench_set_reference.
double bench_reference_ms(int side);
void bench_set_reference(benchmark::State& state, double ms);

// A ratio shown after the run: the time of one benchmark over that of
// another (their fastest repetitions), a goal of at most max_ratio.
void bench_ratio(const std::string& over, const std::string& under, double max_ratio, const char* what);

// Registers a benchmark of code that runs through gen_kernels twice: as name
// on the kernels chosen for this CPU and as name + "/baseline" on the
// baseline ones; the run ends with the ratio of their times.
void bench_register_dispatched(const std::string& name, const std::function<void(benchmark::State&)>& fn);

// The package the reader benchmarks read (VT_SAMPLE_DPK), or empty.
std::string bench_sample_path();

void bench_register_layers();
void bench_register_graph();
void bench_register_effect2d();
void bench_register_genmesh();
void bench_register_readers();
void bench_register_directory();
// Removes the packages the directory benchmarks wrote.
void bench_remove_directories();
void bench_register_mipmaps();
