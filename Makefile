# The two commands: `make play` and `make test`. Both install what is missing, configure and build.
BUILD ?= build
JOBS ?= $(shell nproc)
PRESET ?= default

FUZZ_SECONDS ?= 60
SOAK_LEVELS ?= 30

.PHONY: play test deps configure build bench shots asan fuzz soak-asan clean

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake --preset $(PRESET) >/dev/null

build: configure
	@cmake --build --preset $(PRESET) -j $(JOBS)

play: build
	@bash scripts/play.sh $(BUILD)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

asan:
	@$(MAKE) --no-print-directory test PRESET=asan BUILD=build-asan

bench: build
	@bash scripts/bench.sh $(BUILD)

# Every screen as a PNG under $(BUILD)/shots, from scripted runs in a window under Xvfb.
shots: build
	@bash scripts/shots.sh $(BUILD)

# libFuzzer targets (clang, in build-fuzz), each run for FUZZ_SECONDS from its seed corpus.
fuzz:
	@bash scripts/install-deps.sh
	@bash scripts/install-deps.sh scripts/packages-fuzz.txt
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz -j $(JOBS)
	@bash scripts/fuzz.sh build-fuzz $(FUZZ_SECONDS)

# A long session under AddressSanitizer and UndefinedBehaviorSanitizer: SOAK_LEVELS levels played.
soak-asan: deps
	@cmake --preset asan -DCONVOY_BENCH=ON >/dev/null
	@cmake --build --preset asan -j $(JOBS) --target bench_soak
	@build-asan/bench/bench_soak $(SOAK_LEVELS)

clean:
	@rm -rf build build-asan build-fuzz
