#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz/ and runs each on its seed corpus.
#   scripts/fuzz.sh                 a bounded number of runs per target, as the test command does
#   scripts/fuzz.sh --long SECONDS  each target for SECONDS, with a random seed
#   scripts/fuzz.sh ... TARGET...   only the named targets (e.g. png_fuzz)
#   scripts/fuzz.sh --build-only    builds them and runs nothing (the test command, beforehand)
# Fails when any target crashes; the input that did it is kept as
# build-fuzz/fuzz-artifacts/<target>-crash-*, which becomes a file of fuzz/corpus/<target>/
# once the fault is mended. New inputs found on the way go to build-fuzz/fuzz-corpus/ (kept
# from one long run to the next), never into the committed corpus.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

long_seconds=0
build_only=0
if [ "${1:-}" = "--build-only" ]; then
    build_only=1
    shift
elif [ "${1:-}" = "--long" ]; then
    long_seconds="${2:?--long needs a number of seconds}"
    shift 2
fi

# Bounded runs: enough to get through the seed corpus and well beyond it, in a few seconds
# each (the PNG target decodes every image it encodes, and the report targets run the whole
# report, on long lines or through two files, so they get fewer).
declare -A bounded_runs=([png_fuzz]=5000 [report_lines_fuzz]=10000 [report_fuzz]=10000)
default_runs=30000

ensure_packages clang libclang-rt-dev libpng-dev lld
build_dir="$airplot_root/build-fuzz"
build_airplot "$build_dir" "${sanitizer_build_flags[@]}" -DCMAKE_CXX_COMPILER=clang++ \
    -DAIRPLOT_FUZZ=ON -DAIRPLOT_TESTS=OFF -DAIRPLOT_BENCHMARKS=OFF -DAIRPLOT_SANITIZE= \
    -- --target fuzz_targets
[ "$build_only" -eq 0 ] || exit 0

targets=("$@")
if [ "${#targets[@]}" -eq 0 ]; then
    # The slow ones, which get fewer runs, first: the others fit beside them.
    for source in "$airplot_root"/fuzz/*_fuzz.cpp; do
        target="$(basename "$source" .cpp)"
        [ -n "${bounded_runs[$target]:-}" ] && targets=("$target" "${targets[@]}")
    done
    for source in "$airplot_root"/fuzz/*_fuzz.cpp; do
        target="$(basename "$source" .cpp)"
        [ -z "${bounded_runs[$target]:-}" ] && targets+=("$target")
    done
fi

artifacts="$build_dir/fuzz-artifacts"
mkdir -p "$artifacts"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# fuzz_target TARGET: one target's run, its output in build-fuzz/TARGET.log; the status is
# the fuzzer's (125 without a built target or a corpus).
fuzz_target() {
    local target="$1" limits
    local binary="$build_dir/fuzz/$target" corpus="$airplot_root/fuzz/corpus/$target"
    local found="$build_dir/fuzz-corpus/$target"
    if [ ! -x "$binary" ] || [ ! -d "$corpus" ]; then
        echo "fuzz: $target has no built target or no fuzz/corpus/$target" >"$build_dir/$target.log"
        return 125
    fi
    if [ "$long_seconds" -gt 0 ]; then
        limits=(-max_total_time="$long_seconds")
    else
        # From the committed corpus alone, so that the bounded run is the same every time.
        rm -rf "$found"
        limits=(-runs="${bounded_runs[$target]:-$default_runs}" -seed=1)
    fi
    mkdir -p "$found"
    echo "== $target ${limits[*]}" >"$build_dir/$target.log"
    # The first directory gets what the run finds; the committed corpus is only read.
    "$binary" "${limits[@]}" -artifact_prefix="$artifacts/$target-" -print_final_stats=1 \
        "$found" "$corpus" >>"$build_dir/$target.log" 2>&1
}

# Each fuzzer runs on one processor: as many at once as there are, their results in order.
running=0
for target in "${targets[@]}"; do
    if [ "$running" -ge "$(nproc)" ]; then
        wait -n || true
        running=$((running - 1))
    fi
    rm -f "$build_dir/$target.status"
    (if fuzz_target "$target"; then echo 0; else echo $?; fi >"$build_dir/$target.status") &
    running=$((running + 1))
done
wait
failed=()
for target in "${targets[@]}"; do
    if [ "$(cat "$build_dir/$target.status" 2>/dev/null)" != 0 ]; then
        tail -n 40 "$build_dir/$target.log" >&2
        failed+=("$target")
        continue
    fi
    head -n 1 "$build_dir/$target.log"
    grep -E "^(Done|stat::number_of_executed_units)" "$build_dir/$target.log" || true
done

if [ "${#failed[@]}" -gt 0 ]; then
    echo "fuzz: failed: ${failed[*]} (inputs in $artifacts)" >&2
    exit 1
fi
echo "== all fuzz targets ran clean"
