# The two set-up commands: `make run` and `make test`.
# Both install what is missing, then build with CMake and Ninja: `make run` only the game and
# the demo-data builder, `make test` everything.
#   make test SANITIZE=1   builds and runs the tests under AddressSanitizer and UBSan.
#   make fuzz-clang        builds the libFuzzer binaries with Clang in a tree of their own
#                          (FUZZ_DIR, no debug information, every library instrumented) and
#                          runs each on its seeds for FUZZ_SECONDS.

SANITIZE ?= 0
# Compiles at once: the processors this make may use, as far as the memory allows (2 GiB each);
# measured once, when make starts.
ifeq ($(origin JOBS),undefined)
JOBS := $(shell scripts/build-jobs)
endif
# The drawing device's files, the heaviest compiles (up to 5 GB each), at once.
ifeq ($(origin GPU_JOBS),undefined)
GPU_JOBS := $(shell GIB_PER_JOB=5 scripts/build-jobs)
endif
ifeq ($(SANITIZE),1)
BUILD_DIR ?= build-sanitize
BUILD_TYPE ?= Debug
else
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
endif
DEMO_DIR ?= demo
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 10

.PHONY: run test build configure deps bench clean format fuzz-clang

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DENGINE_SANITIZE=$(SANITIZE) \
		-DENGINE_GPU_COMPILE_JOBS=$(GPU_JOBS) > /dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@cd $(BUILD_DIR) && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy \
		ctest --output-on-failure -j $(JOBS) --timeout 600

fuzz-clang: deps
	@cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release \
		-DCMAKE_CXX_FLAGS_RELEASE=-O1 -DENGINE_FUZZ_TREE=ON -DENGINE_GPU_COMPILE_JOBS=$(GPU_JOBS) \
		> /dev/null
	@cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzz_libfuzzer
	@tests/fuzz/run-libfuzzer $(FUZZ_DIR) $(FUZZ_SECONDS) $(JOBS)

run: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target game make_demo
	@scripts/run-demo $(BUILD_DIR) $(DEMO_DIR)

bench: build
	@for b in $(BUILD_DIR)/bench/bench_*; do echo "== $$b"; $$b; done
	@echo "== $(BUILD_DIR)/bench/bench_memory, the C library without its per-thread cache"
	@GLIBC_TUNABLES=glibc.malloc.tcache_count=0 $(BUILD_DIR)/bench/bench_memory

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	@rm -rf build build-sanitize $(FUZZ_DIR)
