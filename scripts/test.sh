#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sets everything up, builds, and runs the whole test suite twice: on a Release build and on an
# AddressSanitizer + UndefinedBehaviorSanitizer build (the radio rig, a qemu guest, runs on the
# Release build only, as a stage of its own); then the tests of the threads (log,
# worker, capture, signals) once more on a ThreadSanitizer build, every fuzz target for a
# bounded number of runs, and last the packaging checks on the Release build. Compiler
# warnings are errors here. Any failure fails the command. The tests start their own Xvfb
# servers (and a window manager where that is the point); no DISPLAY is needed.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

ensure_packages "${runtime_packages[@]}" "${test_packages[@]}"
jobs="$(nproc)"
unset DISPLAY

echo "== Release build"
# Release, as a packager builds it; the packaging checks at the end reuse this build.
build_airplot "$airplot_root/build" -DCMAKE_BUILD_TYPE=Release -DAIRPLOT_TESTS=ON \
    -DAIRPLOT_BENCHMARKS=ON -DAIRPLOT_SANITIZE= -DAIRPLOT_WERROR=ON
ctest --test-dir "$airplot_root/build" --output-on-failure --parallel "$jobs" -E '^radio_rig_'

echo "== radio rig"
# A Debian kernel under qemu with simulated radios runs the Release program's radio cases
# (tests/README.md, "Radio rig"); it skips, saying why, where qemu or the kernel is missing.
# Its two guests run side by side.
ctest --test-dir "$airplot_root/build" --output-on-failure --parallel 2 -R '^radio_rig_'

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
build_airplot "$airplot_root/build-asan" -DAIRPLOT_TESTS=ON -DAIRPLOT_BENCHMARKS=OFF \
    -DAIRPLOT_SANITIZE=address,undefined -DAIRPLOT_WERROR=ON
ASAN_OPTIONS="detect_leaks=1:abort_on_error=0" \
    LSAN_OPTIONS="suppressions=$airplot_root/tests/lsan.supp:print_suppressions=0" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    ctest --test-dir "$airplot_root/build-asan" --output-on-failure --parallel "$jobs" \
    -E '^radio_rig_'

echo "== ThreadSanitizer build (the threads)"
# Only the program and the tests of its threads are built here: the recording worker with its
# log, screenshot and signals, the frame it paints while the main thread runs, the console
# run that a signal ends, the metrics endpoint scraped while the run publishes, and the echo
# probes' thread.
tsan_tests=(csv_logger_test csv_file_test net_counters_test capture_test display_gate_test
    stop_signal_test worker_schedule_test recording_test screenshot_test survey_test
    hostile_environment_test metrics_server_test prober_test ping_test hostile_files_test
    networks_view_test ping_window_test)
# CTest names each case "<binary>.<Suite>.<Case>".
tsan_pattern="^($(IFS='|'; echo "${tsan_tests[*]}"))\\."
build_airplot "$airplot_root/build-tsan" -DAIRPLOT_TESTS=ON -DAIRPLOT_BENCHMARKS=OFF \
    -DAIRPLOT_SANITIZE=thread -DAIRPLOT_WERROR=ON -- --target airplot "${tsan_tests[@]}"
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" \
    ctest --test-dir "$airplot_root/build-tsan" --output-on-failure --parallel "$jobs" \
    -R "$tsan_pattern"

echo "== fuzz targets (bounded runs)"
"$airplot_root/scripts/fuzz.sh"

echo "== packaging (the Release build: install, validators, Debian package)"
"$airplot_root/scripts/package_test.sh" "$airplot_root/build"

echo "== all tests passed"
