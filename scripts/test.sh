#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sets everything up, builds, and runs the whole test suite twice: on a Release build and on an
# AddressSanitizer + UndefinedBehaviorSanitizer build (the radio rig, a qemu guest, runs on the
# Release build only, as a stage of its own); then the tests of the threads (log,
# worker, capture, signals) once more on a ThreadSanitizer build, every fuzz target for a
# bounded number of runs, and last the packaging checks on the Release build. Compiler
# warnings are errors here. Any failure fails the command. The tests start their own Xvfb
# servers (and a window manager where that is the point); no DISPLAY is needed. Each build
# after the first runs beside the stage before it (see start_build); at the end the command
# says how long each stage took.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

ensure_packages "${runtime_packages[@]}" "${test_packages[@]}"
jobs="$(nproc)"
# The cases mostly wait (for a window, a reading a second, a program to end), so CTest runs
# three for every core, 16 at most; on two cores the Release cases keep the processors 40% busy
# at that, the ASan cases 70%.
test_jobs=$((3 * jobs > 16 ? 16 : 3 * jobs))
unset DISPLAY

# timed LABEL COMMAND...: runs the command and notes how long it took, for the summary at the end.
stage_times=()
timed() {
    local label="$1" start=$SECONDS
    shift
    "$@"
    stage_times+=("$(printf '%5d s  %s' $((SECONDS - start)) "$label")")
}

# The suites mostly wait, so the next build runs beside them instead of after them, at the
# lowest priority: a case that needs a processor gets one at once, and the build has the rest.
# start_build NAME COMMAND... starts it, its output kept in build-logs/NAME.log; await_build
# LABEL waits for it, prints that output and fails as it failed. One runs at a time. Job control
# gives it a process group of its own, which the end of this command stops if it still runs.
set -m
build_pid=""
build_log=""
trap '[ -z "$build_pid" ] || kill -- "-$build_pid" 2>/dev/null || true' EXIT
start_build() {
    build_log="$airplot_root/build-logs/$1.log"
    shift
    mkdir -p "$(dirname "$build_log")"
    (
        renice -n 19 -p "$BASHPID" >/dev/null
        start=$SECONDS
        "$@"
        echo "$((SECONDS - start))" >"$build_log.seconds"
    ) >"$build_log" 2>&1 &
    build_pid=$!
}
await_build() {
    local start=$SECONDS status=0
    wait "$build_pid" || status=$?
    build_pid=""
    cat "$build_log"
    [ "$status" -eq 0 ] || return "$status"
    stage_times+=("$(printf '%5d s  %s (of which %d s waited for)' "$(cat "$build_log.seconds")" \
        "$1" $((SECONDS - start)))")
}

# The tests of the threads, which the ThreadSanitizer build runs: the recording worker with its
# log, screenshot and signals, the frame it paints while the main thread runs, and the console
# run that a signal ends, the metrics endpoint scraped while the run publishes, the echo
# probes' thread, and the Networks view's scan thread.
tsan_tests=(csv_logger_test csv_file_test net_counters_test capture_test display_gate_test
    stop_signal_test worker_schedule_test recording_test screenshot_test survey_test
    hostile_environment_test metrics_server_test prober_test ping_test hostile_files_test
    networks_view_test ping_window_test)

echo "== Release build"
# Release, as a packager builds it; the packaging checks at the end reuse this build.
# The benchmarks are built here only, where they cost least, so that they keep compiling.
timed "Release build" build_airplot "$airplot_root/build" -DCMAKE_BUILD_TYPE=Release \
    -DAIRPLOT_TESTS=ON -DAIRPLOT_BENCHMARKS=ON -DAIRPLOT_SANITIZE= -DAIRPLOT_WERROR=ON
start_build asan build_airplot "$airplot_root/build-asan" "${sanitizer_build_flags[@]}" \
    -DAIRPLOT_TESTS=ON -DAIRPLOT_BENCHMARKS=OFF -DAIRPLOT_SANITIZE=address,undefined \
    -DAIRPLOT_WERROR=ON
timed "Release suite" ctest --test-dir "$airplot_root/build" --output-on-failure \
    --parallel "$test_jobs" -E '^radio_rig_'

echo "== radio rig"
# A Debian kernel under qemu with simulated radios runs the Release program's radio cases
# (tests/README.md, "Radio rig"); it skips, saying why, where qemu or the kernel is missing.
# Its three guests run side by side.
timed "radio rig" ctest --test-dir "$airplot_root/build" --output-on-failure --parallel 3 \
    -R '^radio_rig_'

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
await_build "ASan build"
# Only the program and the tests of its threads are built for ThreadSanitizer.
start_build tsan build_airplot "$airplot_root/build-tsan" "${sanitizer_build_flags[@]}" \
    -DAIRPLOT_TESTS=ON -DAIRPLOT_BENCHMARKS=OFF -DAIRPLOT_SANITIZE=thread -DAIRPLOT_WERROR=ON \
    -- --target airplot "${tsan_tests[@]}"
ASAN_OPTIONS="detect_leaks=1:abort_on_error=0" \
    LSAN_OPTIONS="suppressions=$airplot_root/tests/lsan.supp:print_suppressions=0" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    timed "ASan suite" ctest --test-dir "$airplot_root/build-asan" --output-on-failure \
    --parallel "$test_jobs" -E '^radio_rig_'

echo "== ThreadSanitizer build (the threads)"
await_build "TSan build"
start_build fuzz "$airplot_root/scripts/fuzz.sh" --build-only
# CTest names each case "<binary>.<Suite>.<Case>".
tsan_pattern="^($(IFS='|'; echo "${tsan_tests[*]}"))\\."
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" \
    timed "TSan suite" ctest --test-dir "$airplot_root/build-tsan" --output-on-failure \
    --parallel "$test_jobs" -R "$tsan_pattern"

echo "== fuzz targets (bounded runs)"
await_build "fuzz build"
timed "fuzz targets" "$airplot_root/scripts/fuzz.sh"

echo "== packaging (the Release build: install, validators, Debian package)"
timed "packaging" "$airplot_root/scripts/package_test.sh" "$airplot_root/build"

echo "== all tests passed, in ${SECONDS} s:"
printf '%s\n' "${stage_times[@]}"
