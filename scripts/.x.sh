set -e
scripts/install-deps test >/dev/null
B=build-${SUITE_NAME:-sid}
cmake -S . -B $B -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAVELO_WERROR=ON -DTAVELO_TESTS=ON -DTAVELO_BENCH=ON -DTAVELO_SANITIZE=ON >/dev/null
cmake --build $B -j2 2>&1 | grep -E "error|FAILED" -A5 | head -40
cd $B
export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 LSAN_OPTIONS=suppressions=$PWD/../tests/sanitizers/lsan.supp:print_suppressions=0
../scripts/no-leftovers ctest -R "${FILTER:-Wayland|KWin|Compositor|Labwc}" -j2 --output-on-failure 2>&1 | grep -vE "^\s*$|Start " | tail -${TAILN:-60}
