#!/usr/bin/env bash
# Sets everything up, builds, and runs the whole test suite twice: on a normal build and on an
# AddressSanitizer + UndefinedBehaviorSanitizer build; then the tests of the threads that record
# (log, worker, capture) once more on a ThreadSanitizer build. Any failure fails the command.
# The tests start their own Xvfb servers; no DISPLAY is needed.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

ensure_packages "${runtime_packages[@]}" "${test_packages[@]}"
jobs="$(nproc)"
unset DISPLAY

echo "== normal build"
build_airplot "$airplot_root/build" -DAIRPLOT_TESTS=ON -DAIRPLOT_BENCHMARKS=ON -DAIRPLOT_SANITIZE=
ctest --test-dir "$airplot_root/build" --output-on-failure --parallel "$jobs"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
build_airplot "$airplot_root/build-asan" -DAIRPLOT_TESTS=ON -DAIRPLOT_BENCHMARKS=OFF \
    -DAIRPLOT_SANITIZE=address,undefined
ASAN_OPTIONS="detect_leaks=1:abort_on_error=0" \
    LSAN_OPTIONS="suppressions=$airplot_root/tests/lsan.supp:print_suppressions=0" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    ctest --test-dir "$airplot_root/build-asan" --output-on-failure --parallel "$jobs"

echo "== ThreadSanitizer build (the recording threads)"
build_airplot "$airplot_root/build-tsan" -DAIRPLOT_TESTS=ON -DAIRPLOT_BENCHMARKS=OFF \
    -DAIRPLOT_SANITIZE=thread
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" \
    ctest --test-dir "$airplot_root/build-tsan" --output-on-failure --parallel "$jobs" \
    -R 'csv_logger|net_counters|worker|capture|display_gate|stop_signal|recording'

echo "== all tests passed"
