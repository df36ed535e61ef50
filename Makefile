# The two commands of the README: `make run` builds and starts Tavelo, `make test` builds it
# and runs every test. Both install what they need first (scripts/install-deps).
BUILD_DIR ?= build
RELEASE_DIR ?= build-release
JOBS ?= $(shell nproc)

.PHONY: run test build bench demo format fuzz clean deb deb-test

run:
	@scripts/install-deps run
	@cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVELO_TESTS=OFF >/dev/null
	@cmake --build $(RELEASE_DIR) --target tavelo -j $(JOBS)
	exec $(RELEASE_DIR)/tavelo

# The test build has the tests and the benchmarks in it and runs under AddressSanitizer and
# UBSan; the release build of the program is checked with warnings as errors too.
SANITIZER_ENV = ASAN_OPTIONS=detect_leaks=1:halt_on_error=1 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizers/lsan.supp:print_suppressions=0

build:
	@scripts/install-deps test
	@scripts/check-format
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAVELO_WERROR=ON -DTAVELO_TESTS=ON -DTAVELO_BENCH=ON -DTAVELO_SANITIZE=ON >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)
	@cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVELO_WERROR=ON -DTAVELO_TESTS=OFF >/dev/null
	@cmake --build $(RELEASE_DIR) --target tavelo -j $(JOBS)

# Every test, then a short run of each fuzz target over its corpus.
test: build
	cd $(BUILD_DIR) && $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS)
	scripts/fuzz 20

# A longer fuzzing run whose new inputs join the corpus: make fuzz FUZZ_SECONDS=600
FUZZ_SECONDS ?= 300
fuzz:
	@scripts/install-deps test
	scripts/fuzz $(FUZZ_SECONDS) --keep

bench:
	@scripts/install-deps bench
	@cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVELO_TESTS=OFF -DTAVELO_BENCH=ON >/dev/null
	@cmake --build $(RELEASE_DIR) -j $(JOBS)
	python3 bench/run.py $(RELEASE_DIR)

demo: build
	scripts/screenshot $(BUILD_DIR)/tavelo docs

# The Debian package, built with debhelper from a copy of the tree, and checked by lintian.
DEB_DIR ?= build-deb
deb:
	@scripts/install-deps deb
	scripts/build-deb $(DEB_DIR)

# The package installed with apt into a fresh Debian 12 root and tried there under Xvfb.
deb-test: deb
	scripts/deb-test $(DEB_DIR)/tavelo_*.deb

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD_DIR) $(RELEASE_DIR) build-fuzz $(DEB_DIR)
