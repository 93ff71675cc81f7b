# The two commands: `make play` and `make test`. Both install what is missing, configure and build.
BUILD ?= build
JOBS ?= $(shell nproc)
PRESET ?= default

.PHONY: play test deps configure build bench shots asan clean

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

clean:
	@rm -rf build build-asan
