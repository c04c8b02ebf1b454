# Two entry points, both of which set up a fresh machine first:
#   make run    builds the program and runs the demo headless
#   make test   builds the tests under AddressSanitizer and UndefinedBehaviorSanitizer and runs them
# Build trees: build/ (the program, RelWithDebInfo), build-asan/ (sanitized tests).

JOBS   ?= $(shell nproc)
FRAMES ?= 120
CMAKE_FLAGS ?=

.PHONY: run test setup build build-asan bench clean format

setup:
	@tools/setup.sh

build: setup
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build build -j $(JOBS)

run: build
	./build/bin/runner --headless --frames $(FRAMES)

build-asan: setup
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKR_SANITIZE=address,undefined $(CMAKE_FLAGS)
	cmake --build build-asan -j $(JOBS)

test: build-asan
	ctest --test-dir build-asan --output-on-failure -j $(JOBS) --timeout 300

bench: build
	@for b in build/bin/bench_*; do echo "== $$b"; $$b; done

format:
	git ls-files '*.h' '*.cpp' | xargs clang-format -i

clean:
	rm -rf build build-asan
