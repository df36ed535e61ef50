# SPDX-License-Identifier: GPL-3.0-or-later
# The two commands of the README: `make run` builds and starts Tavelo, `make test` builds it
# and runs every test, here and in a Debian 13 root. Both install what they need first
# (scripts/install-deps).
#
# SUITE=trixie (or sid, bookworm) runs a target in a root of that Debian suite instead, with its
# own build folders (scripts/in-suite): make test SUITE=sid, make deb SUITE=trixie.
# SUITES names the other suites `make test` runs after this machine's (Debian 13 unless this is
# Debian 13): make test SUITES= runs only here.
SUITE ?=
HOST_SUITE := $(shell . /etc/os-release && echo $$VERSION_CODENAME)
SUITES ?= $(filter-out $(HOST_SUITE),trixie)
BUILD_DIR ?= build
RELEASE_DIR ?= build-release
FUZZ_DIR ?= build-fuzz
DEB_DIR ?= build-deb
JOBS ?= $(shell nproc)

.PHONY: run test build bench demo format fuzz clean deb deb-test

ifneq ($(SUITE),)
# The same target inside the suite's root, with folders of that suite's own.
IN_SUITE = scripts/in-suite $(SUITE) $(MAKE) --no-print-directory SUITE= SUITES= \
	BUILD_DIR=build-$(SUITE) RELEASE_DIR=build-$(SUITE)-release FUZZ_DIR=build-$(SUITE)-fuzz \
	DEB_DIR=build-deb-$(SUITE)
test build bench demo fuzz deb:
	$(IN_SUITE) $@

# Built in the suite's root, installed into a fresh root of the same suite.
deb-test: deb
	scripts/deb-test build-deb-$(SUITE)/tavelo_*.deb $(SUITE)
else
run:
	@scripts/install-deps run
	@cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVELO_TESTS=OFF >/dev/null
	@cmake --build $(RELEASE_DIR) --target tavelo -j $(JOBS)
	exec $(RELEASE_DIR)/bin/tavelo

# The test build has the tests and the benchmarks in it and runs under AddressSanitizer and
# UBSan; the release build of the program is checked with warnings as errors too.
# Allocations are traced with the slow unwinder (a tenth slower): the fast one stops at the first
# frame of a library built without frame pointers, and the leak suppressions name frames beyond.
SANITIZER_ENV = ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:fast_unwind_on_malloc=0:malloc_context_size=12 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizers/lsan.supp:print_suppressions=0

build:
	@scripts/install-deps test
	@scripts/check-format
	@scripts/lint
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAVELO_WERROR=ON -DTAVELO_TESTS=ON -DTAVELO_BENCH=ON -DTAVELO_SANITIZE=ON >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)
	@cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVELO_WERROR=ON -DTAVELO_TESTS=OFF >/dev/null
	@cmake --build $(RELEASE_DIR) --target tavelo -j $(JOBS)

# Every test, then a short run of each fuzz target over its corpus; then the same in the roots
# of SUITES. A process the tests left running fails the run.
test: build
	cd $(BUILD_DIR) && $(SANITIZER_ENV) $(CURDIR)/scripts/no-leftovers ctest --output-on-failure -j $(JOBS)
	FUZZ_DIR=$(FUZZ_DIR) scripts/fuzz 20
	@for suite in $(SUITES); do $(MAKE) --no-print-directory test SUITE=$$suite || exit 1; done

# A longer fuzzing run whose new inputs join the corpus: make fuzz FUZZ_SECONDS=600
FUZZ_SECONDS ?= 300
fuzz:
	@scripts/install-deps test
	FUZZ_DIR=$(FUZZ_DIR) scripts/fuzz $(FUZZ_SECONDS) --keep

bench:
	@scripts/install-deps bench
	@cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVELO_TESTS=OFF -DTAVELO_BENCH=ON >/dev/null
	@cmake --build $(RELEASE_DIR) -j $(JOBS)
	python3 bench/run.py $(RELEASE_DIR)

demo: build
	scripts/screenshot $(BUILD_DIR)/bin/tavelo docs

# The Debian package, built with debhelper from a copy of the tree, and checked by lintian.
deb:
	@scripts/install-deps deb
	scripts/build-deb $(DEB_DIR)

# The package installed with apt into a fresh root of this machine's suite and tried there
# under Xvfb.
deb-test: deb
	scripts/deb-test $(DEB_DIR)/tavelo_*.deb $(HOST_SUITE)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD_DIR) $(RELEASE_DIR) $(FUZZ_DIR) $(DEB_DIR)
endif
