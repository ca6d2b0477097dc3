#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sets everything up, builds, and runs the whole test suite twice: on a normal build and on an
# AddressSanitizer + UndefinedBehaviorSanitizer build; then the tests of the threads that record
# (log, worker, capture) once more on a ThreadSanitizer build, and last the packaging checks on
# a Release build. Compiler warnings are errors here. Any failure fails the command.
# The tests start their own Xvfb servers; no DISPLAY is needed.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

ensure_packages "${runtime_packages[@]}" "${test_packages[@]}"
jobs="$(nproc)"
unset DISPLAY

echo "== normal build"
build_airplot "$airplot_root/build" -DAIRPLOT_TESTS=ON -DAIRPLOT_BENCHMARKS=ON -DAIRPLOT_SANITIZE= \
    -DAIRPLOT_WERROR=ON
ctest --test-dir "$airplot_root/build" --output-on-failure --parallel "$jobs"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
build_airplot "$airplot_root/build-asan" -DAIRPLOT_TESTS=ON -DAIRPLOT_BENCHMARKS=OFF \
    -DAIRPLOT_SANITIZE=address,undefined -DAIRPLOT_WERROR=ON
ASAN_OPTIONS="detect_leaks=1:abort_on_error=0" \
    LSAN_OPTIONS="suppressions=$airplot_root/tests/lsan.supp:print_suppressions=0" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    ctest --test-dir "$airplot_root/build-asan" --output-on-failure --parallel "$jobs"

echo "== ThreadSanitizer build (the recording threads)"
# Only the program and the tests of the threads that record are built here.
tsan_tests=(csv_logger_test net_counters_test capture_test display_gate_test stop_signal_test
    worker_schedule_test recording_test)
tsan_pattern="^($(IFS='|'; echo "${tsan_tests[*]}"))\$"
build_airplot "$airplot_root/build-tsan" -DAIRPLOT_TESTS=ON -DAIRPLOT_BENCHMARKS=OFF \
    -DAIRPLOT_SANITIZE=thread -DAIRPLOT_WERROR=ON -- --target airplot "${tsan_tests[@]}"
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" \
    ctest --test-dir "$airplot_root/build-tsan" --output-on-failure --parallel "$jobs" \
    -R "$tsan_pattern"

echo "== packaging (Release build, install, validators, Debian package)"
"$airplot_root/scripts/package_test.sh"

echo "== all tests passed"
