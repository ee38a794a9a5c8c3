# The two commands of the README: `make play` and `make test`.
JOBS ?= $(shell nproc)
# Steps of make test run side by side: every chain at once, so that the
# Windows one never waits for a free slot (the others are niced), and the
# emulated and Wine tests wait more than they compute.
STEPS ?= 7
# Tests mostly wait (for a demo's real time, a window, a child); more of them
# run at once than there are cores.
TEST_JOBS ?= $(shell echo $$(( $(JOBS) + 2 )))
MAKEFLAGS += --no-print-directory
# make test-fuzz: every seed, then this many mutated inputs per fuzzer.
FUZZ_RUNS ?= 300
FUZZ_LONG_SECONDS ?= 600
STEP = bash scripts/step.sh
# The Windows chain (its libraries, its build, then one Wine test after
# another) is the longest in wall time but needs little CPU; the steps that
# only need CPU yield to it.
STEP_LATER = nice -n 5 bash scripts/step.sh
# A compiler cache kept per machine, where installed (make test installs it).
ifneq ($(shell command -v ccache 2>/dev/null),)
export CMAKE_C_COMPILER_LAUNCHER ?= ccache
export CMAKE_CXX_COMPILER_LAUNCHER ?= ccache
endif

.PHONY: all deps-play deps-test play build build-win test test-all test-format test-includes test-release test-unit \
  test-wine test-asan test-fuzz test-armhf fuzz fuzz-coverage bench clean \
  build-release build-release-wine build-asan build-fuzz build-armhf win-deps $(CONFIGURES)

all: build

# The package check runs once per make invocation (make test's own steps
# are told it ran).
deps-play:
	@[ -n "$(VT_DEPS_DONE)" ] || bash scripts/install-deps.sh play
deps-test:
	@[ -n "$(VT_DEPS_DONE)" ] || bash scripts/install-deps.sh test

# Builds only the player, the packing tool and the sample demo (no tests),
# in build/play, and plays the sample in a folder of its own.
play:
	@bash scripts/play.sh --check
	@bash scripts/install-deps.sh play
	@cmake --preset play >/dev/null
	@cmake --build --preset play -j $(JOBS)
	@bash scripts/play.sh

# Every step: the Linux programs and their tests, the format, the Windows
# programs under Wine, the fuzzers, the Raspberry Pi programs under qemu-arm,
# the unit tests under the sanitizers. Each step's output is in build/logs/.
# A failed step does not stop the others (-k): one run shows every failure.
test: deps-test
	@$(MAKE) -k -j $(STEPS) VT_DEPS_DONE=1 test-all

# The Windows and emulated chains first: they wait the longest.
test-all: test-wine test-armhf test-release test-asan test-fuzz test-format test-includes
	@echo "make test: every step passed"

build: deps-test build-release

# Each preset of make test configured once: its build and the include rule
# (test-includes reads every preset's compile lines) wait for it.
CONFIGURES = configure-release configure-asan configure-fuzz configure-armhf configure-win32 configure-win64
configure-release configure-asan configure-fuzz configure-armhf: deps-test
	@$(STEP) $@ cmake --preset $(@:configure-%=%)
configure-win32 configure-win64: win-deps
	@$(STEP) $@ cmake --preset $(@:configure-%=%)

# What the Wine tests need of the release tree is built first, so that they
# start while the rest builds.
WINE_TEST_TARGETS = test_win32 vtframes vtsyscheck sample_package
build-release-wine: configure-release
	@$(STEP) build-release-wine cmake --build --preset release -j $(JOBS) --target $(WINE_TEST_TARGETS)
build-release: build-release-wine
	@$(STEP) build-release cmake --build --preset release -j $(JOBS)

# SDL2 and GLEW for Windows, built once per machine.
win-deps: deps-test
	@$(STEP) win-deps bash scripts/build-win-deps.sh

# The Windows program: vtdemo_win32.exe for i386 (build/win32, the one a
# Windows user runs) and its x86_64 twin (build/win64), which the tests run
# under Wine.
build-win: configure-win32 configure-win64
	@$(STEP) build-win sh -c 'cmake --build --preset win32 -j $(JOBS) && cmake --build --preset win64 -j $(JOBS)'

# The sources hold the tree's one style (.clang-format).
test-format: deps-test
	@$(STEP) test-format bash scripts/check-format.sh

# Which folder of src/ may reach which (the layers), and no GL header in a
# file without a GL API, judged on what the compiler reads with each
# preset's compile lines (configured, not built); then that every planted
# wrong include is refused.
INCLUDE_BUILDS = $(CONFIGURES:configure-%=build/%)
test-includes: $(CONFIGURES)
	@$(STEP) test-includes sh -c 'python3 scripts/check-includes.py $(INCLUDE_BUILDS) && \
	  python3 scripts/check-includes.py --self-test'

# The Linux programs' tests (the Windows ones are test-wine's).
test-release test-unit: build-release
	@$(STEP) test-release sh -c 'cd build/release && ctest -j $(TEST_JOBS) --output-on-failure -E "^win32\."'

# The x86_64 Windows program under wine64, one test at a time. A test is run
# once more when it fails; one that fails twice fails the step.
test-wine: build-release-wine build-win
	@$(STEP) test-wine sh -c 'cd build/release && ctest --output-on-failure --repeat until-pass:2 -R "^win32\."'

# clang 14's runtime now and then misreads a dynamic TLS block (the GL
# driver's) in its __tls_get_addr interceptor, and the leak checker's tracer
# then dies at the exit of a test that passed: the interceptor is off.
ASAN_RUN_OPTIONS = detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0
# The unit tests under AddressSanitizer and UndefinedBehaviorSanitizer (runs
# of whole programs, which leak inside the GL driver, are left out).
build-asan: configure-asan
	@$(STEP_LATER) build-asan cmake --build --preset asan -j $(JOBS)
test-asan: build-asan
	@$(STEP_LATER) test-asan sh -c 'ASAN_OPTIONS=$(ASAN_RUN_OPTIONS) \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --preset asan -j $(TEST_JOBS)'

# The Raspberry Pi programs cross-built for 32-bit ARM (Debian armhf) and
# what differs there run through qemu-arm; the armhf presets choose the
# targets, the tests and the GL driver. The test preset also sets
# G_SLICE=always-malloc: a test's child forked under qemu-arm could wait
# forever on the lock of glib's slice allocator (qemu's code cache uses it)
# that another thread held at the fork; glibc's malloc is safe across fork.
build-armhf: configure-armhf
	@$(STEP_LATER) build-armhf cmake --build --preset armhf -j $(JOBS)
test-armhf: build-armhf
	@$(STEP_LATER) test-armhf ctest --preset armhf -j $(TEST_JOBS)

# Each fuzzer over its seed corpus, then FUZZ_RUNS mutated inputs: a count,
# not a time, so that it reaches as far on any machine (make fuzz runs them
# longer).
build-fuzz: configure-fuzz
	@$(STEP_LATER) build-fuzz cmake --build --preset fuzz -j $(JOBS)
test-fuzz: build-fuzz
	@$(STEP_LATER) test-fuzz bash scripts/run-fuzzers.sh --runs $(FUZZ_RUNS)

# Every fuzzer FUZZ_LONG_SECONDS (600) each, one after another, with its
# progress; Ctrl-C stops the run.
fuzz: deps-test
	@cmake --preset fuzz >/dev/null && cmake --build --preset fuzz -j $(JOBS)
	@bash scripts/run-fuzzers.sh --long $(FUZZ_LONG_SECONDS)

# The fuzz corpora's line coverage per file of src/database, src/content and
# src/render (clang's source-based coverage, build/fuzz-coverage).
fuzz-coverage: deps-test
	@bash scripts/fuzz-coverage.sh

# Whole plays of the sample and of a demo of many scenes, first and later,
# the generators and the loading: docs/benchmarks.md (about 15 minutes).
bench: deps-test
	@cmake --preset release >/dev/null && cmake --build --preset release -j $(JOBS)
	@bash scripts/bench.sh

clean:
	rm -rf build
