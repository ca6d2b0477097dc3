#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing and builds airplot with CMake.
#   scripts/setup.sh [--tests] [BUILD_DIR [extra cmake arguments...]]
# Sourced by run.sh and test.sh; can also be run by itself.
set -euo pipefail

airplot_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

runtime_packages=(g++ make cmake pkg-config libx11-dev libnl-3-dev libnl-genl-3-dev
    libnl-route-3-dev prometheus-cpp-dev libpng-dev libjpeg62-turbo-dev)
test_packages=(xvfb xfonts-base xdotool libgtest-dev libpng-dev libbenchmark-dev util-linux mount
    desktop-file-utils appstream lintian dpkg-dev file x11-utils man-db openbox wmctrl clang
    libclang-rt-dev qemu-system-x86 hostapd wpasupplicant iw busybox-static cpio xz-utils zstd
    prometheus wireless-regdb lld)
# Only the side-by-side benchmark (bench/peers_bench.cpp) runs these: the small X monitors it
# measures airplot against. It says so and leaves one out where it is missing.
bench_packages=(conky-std x11-apps xosview)
test_packages+=("${bench_packages[@]}")
# The live nl80211 test runs on mac80211_hwsim's simulated radios; its tools are worth having
# only where the kernel has that module.
if [ -d /sys/module/mac80211_hwsim ] ||
    [ -n "$(find "/lib/modules/$(uname -r)" -name 'mac80211_hwsim.ko*' -print -quit 2>/dev/null)" ]; then
    test_packages+=(hostapd iw kmod)
fi

# The sanitizer and fuzz builds of the test command: -O1 with line tables only, all that a
# report's stack needs, compiles in half the time of RelWithDebInfo's -O2 -g and the checks
# find the same faults. lld links their hundred-odd test binaries in half the time of ld.
sanitizer_build_flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld)

missing_packages() {
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            printf '%s\n' "$pkg"
        fi
    done
}

ensure_packages() {
    local missing
    mapfile -t missing < <(missing_packages "$@")
    [ "${#missing[@]}" -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "setup: installing ${missing[*]}" >&2
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq
        apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
    else
        echo "setup: missing packages; install them with:" >&2
        echo "  sudo apt-get install -y ${missing[*]}" >&2
        echo "setup: then run this command again." >&2
        exit 1
    fi
}

# start_private_xvfb DIR: a private 1280 x 1024 Xvfb that writes its display number into
# DIR/display; sets xvfb_pid and exports DISPLAY. Fails when the server does not come up.
start_private_xvfb() {
    local dir="$1"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" 2>/dev/null &
    xvfb_pid=$!
    for _ in $(seq 1 100); do
        [ -s "$dir/display" ] && break
        sleep 0.1
    done
    [ -s "$dir/display" ] || return 1
    export DISPLAY=":$(head -n 1 "$dir/display")"
}

# build_airplot BUILD_DIR [cmake arguments...] [-- build arguments...]
build_airplot() {
    local build_dir="$1"
    shift
    local configure=()
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do
        configure+=("$1")
        shift
    done
    [ $# -gt 0 ] && shift
    cmake -S "$airplot_root" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${configure[@]}" \
        >/dev/null
    cmake --build "$build_dir" --parallel "$(nproc)" "$@"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    with_tests=0
    if [ "${1:-}" = "--tests" ]; then
        with_tests=1
        shift
    fi
    build_dir="${1:-$airplot_root/build}"
    [ $# -gt 0 ] && shift
    ensure_packages "${runtime_packages[@]}"
    if [ "$with_tests" -eq 1 ]; then
        ensure_packages "${test_packages[@]}"
        build_airplot "$build_dir" -DAIRPLOT_TESTS=ON "$@"
    else
        build_airplot "$build_dir" -DAIRPLOT_TESTS=OFF "$@"
    fi
fi
