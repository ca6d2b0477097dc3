#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Draws the README's example heat map with airplot's own report, from the survey kept in
# docs/survey/ (flat.csv, its places file flat.csv.places.csv and the floor plan floor.png),
# and writes docs/survey-map.png:
#   scripts/make_survey_map.sh [BUILD_DIR]
# BUILD_DIR holds a built airplot (BUILD_DIR/app/airplot); without it the program is built in
# build-run, as scripts/run.sh does. No X server is needed.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

survey="$airplot_root/docs/survey"
map="$airplot_root/docs/survey-map.png"

ensure_packages "${runtime_packages[@]}"
if [ $# -gt 0 ]; then
    airplot="$(cd "$1" && pwd)/app/airplot"
else
    build_airplot "$airplot_root/build-run" -DAIRPLOT_TESTS=OFF >/dev/null
    airplot="$airplot_root/build-run/app/airplot"
fi
if [ ! -x "$airplot" ]; then
    echo "make_survey_map: no program at $airplot" >&2
    exit 1
fi

"$airplot" --report "$survey/flat.csv" --plan "$survey/floor.png" --map "$map" | grep '^map: '
echo "make_survey_map: wrote $map"
