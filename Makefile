# The two commands of the README: `make play` and `make test`.
JOBS ?= $(shell nproc)
MAKEFLAGS += --no-print-directory
FUZZ_SECONDS ?= 10
FUZZ_LONG_SECONDS ?= 600

.PHONY: all deps build build-win play test test-format test-unit test-asan test-fuzz test-armhf fuzz fuzz-coverage bench clean

all: build

deps:
	@bash scripts/install-deps.sh

build: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS)

# The Windows program: vtdemo_win32.exe for i386 (build/win32, the one a
# Windows user runs) and its x86_64 twin (build/win64), which the tests run
# under Wine.
build-win: deps
	@cmake --preset win32 >/dev/null
	@cmake --build --preset win32 -j $(JOBS)
	@cmake --preset win64 >/dev/null
	@cmake --build --preset win64 -j $(JOBS)

# Builds only the player, the packing tool and the sample demo (not the
# tests), packs the sample and plays it in a folder of its own.
play: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS) --target vtdemo_linux64 sample_package
	@bash scripts/play.sh

test: build build-win test-format test-unit test-fuzz test-armhf

# The sources hold the tree's one style (.clang-format).
test-format: deps
	@bash scripts/check-format.sh

test-unit:
	@cd build/release && ctest -j $(JOBS) --output-on-failure

# Unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer
# (runs of whole programs, which leak inside the GL driver, are left out).
test-asan: deps
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan -j $(JOBS)
	@cd build/asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest -j $(JOBS) --output-on-failure -E '^(e2e|tools|win32)\.|Program\.'

# The Raspberry Pi programs cross-built for 32-bit ARM (Debian armhf, the
# programs of VT_PROGRAMS in the armhf preset) and their tests run through
# qemu-arm; the armhf test preset chooses the tests and the GL driver.
test-armhf: deps
	@cmake --preset armhf >/dev/null
	@cmake --build --preset armhf -j $(JOBS)
	@ctest --preset armhf -j $(JOBS)

# Each fuzzer briefly on its seed corpus (make fuzz runs them longer).
test-fuzz: deps
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz -j $(JOBS)
	@bash scripts/run-fuzzers.sh $(FUZZ_SECONDS)

fuzz: test-fuzz
	@bash scripts/run-fuzzers.sh $(FUZZ_LONG_SECONDS)

# Per-file line coverage of the fuzz corpora (seeds and what make fuzz kept).
fuzz-coverage: deps
	@bash scripts/fuzz-coverage.sh

bench: build
	@bash scripts/bench.sh

clean:
	rm -rf build
