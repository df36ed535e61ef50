# The two commands of the README: `make run` builds and starts Tavelo, `make test` builds it
# and runs every test. Both install what they need first (scripts/install-deps).
BUILD_DIR ?= build
RELEASE_DIR ?= build-release
JOBS ?= $(shell nproc)

.PHONY: run test build bench demo format clean

run:
	@scripts/install-deps run
	@cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVELO_TESTS=OFF >/dev/null
	@cmake --build $(RELEASE_DIR) --target tavelo -j $(JOBS)
	exec $(RELEASE_DIR)/tavelo

# The test build has the tests and the benchmarks in it; the release build of the program is
# checked with warnings as errors too.
build:
	@scripts/install-deps test
	@scripts/check-format
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAVELO_WERROR=ON -DTAVELO_TESTS=ON -DTAVELO_BENCH=ON >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)
	@cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVELO_WERROR=ON -DTAVELO_TESTS=OFF >/dev/null
	@cmake --build $(RELEASE_DIR) --target tavelo -j $(JOBS)

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

bench:
	@scripts/install-deps bench
	@cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVELO_TESTS=OFF -DTAVELO_BENCH=ON >/dev/null
	@cmake --build $(RELEASE_DIR) -j $(JOBS)
	python3 bench/run.py $(RELEASE_DIR)

demo: build
	scripts/screenshot $(BUILD_DIR)/tavelo docs

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD_DIR) $(RELEASE_DIR)
