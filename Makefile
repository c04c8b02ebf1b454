# Two entry points, both of which set up a fresh machine first:
#   make run    builds the program and runs the demo headless
#   make test   builds the tests under AddressSanitizer and UndefinedBehaviorSanitizer and runs them,
#               then builds and runs the threaded tests under ThreadSanitizer, and ends with one summary
# Plain `make` builds the program. Build trees: build/ (the program and the benchmarks, RelWithDebInfo),
# build-asan/ (sanitized tests), build-tsan/ (the threaded tests only, labelled "tsan"), build-fuzz/
# (the libFuzzer targets, clang).

.DEFAULT_GOAL := build

JOBS   ?= $(shell nproc)
# Frames of `make run`; empty runs a window until it is closed (headless runs always count).
FRAMES ?=
FUZZ_SECONDS ?= 60
CMAKE_FLAGS ?=

.PHONY: run run-demo test setup setup-dev configure build build-asan build-tsan build-fuzz fuzz bench clean format tidy

setup:
	@tools/setup.sh

setup-dev:
	@tools/setup.sh --dev

configure: setup
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

# The program alone; the tests build in build-asan/, the benchmarks with `make bench`.
build: configure
	cmake --build build -j $(JOBS) --target runner game_packages

# A window when there is a display, headless (120 frames unless FRAMES says) otherwise.
run: build
	./build/bin/runner $(if $(FRAMES),--frames $(FRAMES),$(if $(DISPLAY)$(WAYLAND_DISPLAY),,--frames 120))

# The engine's demo in place of the game: the bundle's own packages.
run-demo: build
	./build/bin/runner --demo build/bin $(if $(FRAMES),--frames $(FRAMES),$(if $(DISPLAY)$(WAYLAND_DISPLAY),,--frames 120))

build-asan: setup
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKR_SANITIZE=address,undefined $(CMAKE_FLAGS)
	cmake --build build-asan -j $(JOBS)

# ThreadSanitizer cannot share a build with AddressSanitizer; only the threaded tests are built here.
build-tsan: setup
	cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKR_SANITIZE=thread -DKR_BUILD_BENCHMARKS=OFF $(CMAKE_FLAGS)
	cmake --build build-tsan -j $(JOBS) --target kr_threaded_tests

test: build-asan build-tsan
	@tools/run_tests.sh $(JOBS)

# libFuzzer needs clang: build-fuzz/ builds only the fuzz targets, instrumented, with ASan and UBSan.
build-fuzz: setup-dev
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKR_FUZZ=ON \
		-DKR_SANITIZE=address,undefined -DKR_WERROR=OFF -DKR_BUILD_BENCHMARKS=OFF $(CMAKE_FLAGS)
	cmake --build build-fuzz -j $(JOBS) --target kr_fuzzers

# Fuzzes every target for FUZZ_SECONDS (make fuzz FUZZ_SECONDS=10 FUZZERS="uri_fuzzer").
fuzz: build-fuzz
	tools/run_fuzzers.sh build-fuzz $(FUZZ_SECONDS) $(FUZZERS)

bench: configure
	cmake --build build -j $(JOBS) --target kr_benchmarks
	@for b in build/bin/bench_*; do echo "== $$b"; $$b; done

# clang-tidy over every unit of ours (headers included); fails when it finds anything.
tidy: setup-dev configure
	cmake --build build -j $(JOBS)
	run-clang-tidy -p build -j $(JOBS) -quiet -header-filter="^$(CURDIR)/(engine|krlb|platform|game|shell|os)/" \
		"^$(CURDIR)/(engine|krlb|platform|game|shell|os|tests|bench)/" 2>&1 | tee build/tidy.log
	@! grep -q 'warning:\|error:' build/tidy.log

format:
	git ls-files '*.h' '*.cpp' | xargs clang-format -i

clean:
	rm -rf build build-asan build-tsan build-fuzz
