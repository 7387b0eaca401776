# ragwalk: make play | make test | make bench | make deps
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
BENCH_BUILD ?= build-bench

.PHONY: deps build play test test-fast test-asan bench clean

deps:
	@bash scripts/deps >&2

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRAGWALK_WERROR=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) >&2

play: build
	@./$(BUILD)/ragwalk $(ARGS)

# The whole suite, then the same suite under AddressSanitizer + UBSan.
test: deps
	@bash scripts/test

test-fast: build
	@cd $(BUILD) && ctest -j $(JOBS) --output-on-failure

bench: deps
	@cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DRAGWALK_WERROR=ON -DRAGWALK_TESTS=OFF >/dev/null
	@cmake --build $(BENCH_BUILD) -j $(JOBS) --target ragwalk_bench
	@./$(BENCH_BUILD)/ragwalk_bench

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BENCH_BUILD)
