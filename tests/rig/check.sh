#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The radio rig's host-side check: splits the guest's results (OUT/results.txt) into
# OUT/files/<case>/<name> and checks each case's findings.
#   tests/rig/check.sh OUT "CASE..."
set -uo pipefail
out="$1"
cases="$2"
results="$out/results.txt"
files="$out/files"
rm -rf "$files"
mkdir -p "$files"
tr -d '\r' <"$results" | awk -v files="$files" '
    /^RIG-FILE / { name = files "/" $2; dir = name; sub(/\/[^\/]*$/, "", dir)
                   system("mkdir -p \"" dir "\""); printf "" > name; next }
    /^RIG-END/ { close(name); name = ""; next }
    name != "" && /^\| / { print substr($0, 3) >> name; next }
    name != "" && /^\|$/ { print "" >> name; next }
    /^RIG / { print > (files "/results.lines") }
'
grep '^RIG rig ' "$files/results.lines" 2>/dev/null
