#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sets everything up and runs airplot; arguments are passed on to it.
# Without a usable DISPLAY it runs on a private Xvfb, takes a screenshot and prints its path.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

ensure_packages "${runtime_packages[@]}"
build_dir="$airplot_root/build-run"
build_airplot "$build_dir" -DAIRPLOT_TESTS=OFF >/dev/null
airplot="$build_dir/app/airplot"

# Arguments that end at once need no X server at all.
for arg in "$@"; do
    case "$arg" in
        --logic) break ;;
        --help|-h|--version|--selftest) exec "$airplot" "$@" ;;
    esac
done

if [ -n "${DISPLAY:-}" ]; then
    exec "$airplot" "$@"
fi

# No display: a private one, and a screenshot to show what the window drew.
ensure_packages xvfb xfonts-base
shot_dir="$(mktemp -d /tmp/airplot-run-XXXXXX)"
shot="$shot_dir/airplot.png"
xvfb_pid=
trap '[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true' EXIT
if ! start_private_xvfb "$shot_dir"; then
    echo "run: could not start Xvfb" >&2
    exit 1
fi
echo "run: no DISPLAY; running on a private Xvfb ($DISPLAY) and taking a screenshot" >&2
status=0
"$airplot" --screenshot "$shot" "$@" || status=$?
if [ -f "$shot" ]; then
    echo "$shot"
fi
exit "$status"
