# The two set-up commands: `make run` and `make test`.
# Both install what is missing, then build with CMake and Ninja.
#   make test SANITIZE=1   builds and runs the tests under AddressSanitizer and UBSan.

SANITIZE ?= 0
JOBS ?= $(shell nproc)
ifeq ($(SANITIZE),1)
BUILD_DIR ?= build-sanitize
BUILD_TYPE ?= Debug
else
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
endif
DEMO_DIR ?= demo

.PHONY: run test build deps bench clean format

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DENGINE_SANITIZE=$(SANITIZE) > /dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@cd $(BUILD_DIR) && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy \
		ctest --output-on-failure -j $(JOBS) --timeout 600

run: build
	@scripts/run-demo $(BUILD_DIR) $(DEMO_DIR)

bench: build
	@for b in $(BUILD_DIR)/bench/bench_*; do echo "== $$b"; $$b; done
	@echo "== $(BUILD_DIR)/bench/bench_memory, the C library without its per-thread cache"
	@GLIBC_TUNABLES=glibc.malloc.tcache_count=0 $(BUILD_DIR)/bench/bench_memory

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	@rm -rf build build-sanitize
