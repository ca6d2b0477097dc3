#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks airplot as a packager gets it:
#   scripts/package_test.sh [RELEASE_BUILD_DIR]
# With a directory it uses that configured and built Release build (tests on) as it is and
# builds nothing; without one it configures and builds a Release build with tests, warnings as
# errors, in build-package. Then it installs into a DESTDIR and checks the exact file list, runs
# the manual page, desktop entry and AppStream validators, makes the Debian package with cpack,
# checks its files, dependencies, changelog and the binary's hardening (readelf), and runs
# lintian on it, whose hardening tags fail the check too.
# A check whose tool is missing and cannot be installed (not root) is skipped with a message.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

failures=0
fail() {
    echo "package_test: FAIL: $*" >&2
    failures=$((failures + 1))
}
skip() {
    echo "package_test: skipped: $*" >&2
}

# have_tool COMMAND PACKAGE: true when COMMAND is there, installing PACKAGE first as root.
have_tool() {
    command -v "$1" >/dev/null && return 0
    if [ "$(id -u)" -eq 0 ]; then
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq >/dev/null 2>&1 || true
        apt-get install -y -qq --no-install-recommends "$2" >/dev/null 2>&1 || true
    fi
    command -v "$1" >/dev/null
}

# The files of an install, one relative path a line, sorted.
installed_files=(
    bin/airplot
    share/applications/airplot.desktop
    share/doc/airplot/CHANGELOG.md
    share/doc/airplot/LICENSE
    share/doc/airplot/README.md
    share/doc/airplot/examples/prometheus/airplot-rules.yml
    share/doc/airplot/examples/prometheus/airplot.service
    share/doc/airplot/examples/prometheus/prometheus-agent.yml
    share/doc/airplot/examples/prometheus/prometheus.yml
    share/icons/hicolor/48x48/apps/airplot.png
    share/icons/hicolor/scalable/apps/airplot.svg
    share/man/man1/airplot.1
    share/metainfo/airplot.metainfo.xml
)
# The package has Debian's compressed manual page, copyright file and changelog besides.
package_files=(
    usr/bin/airplot
    usr/share/applications/airplot.desktop
    usr/share/doc/airplot/CHANGELOG.md
    usr/share/doc/airplot/LICENSE
    usr/share/doc/airplot/README.md
    usr/share/doc/airplot/changelog.gz
    usr/share/doc/airplot/copyright
    usr/share/doc/airplot/examples/prometheus/airplot-rules.yml
    usr/share/doc/airplot/examples/prometheus/airplot.service
    usr/share/doc/airplot/examples/prometheus/prometheus-agent.yml
    usr/share/doc/airplot/examples/prometheus/prometheus.yml
    usr/share/icons/hicolor/48x48/apps/airplot.png
    usr/share/icons/hicolor/scalable/apps/airplot.svg
    usr/share/man/man1/airplot.1.gz
    usr/share/metainfo/airplot.metainfo.xml
)

# compare_lists WHAT EXPECTED_FILE ACTUAL_FILE
compare_lists() {
    if ! diff -u "$2" "$3" >"$work/diff"; then
        fail "$1 differ from what is expected (- expected, + found):"
        sed 's/^/    /' "$work/diff" >&2
    fi
}

cache_value() {
    sed -n "s/^$1:[A-Z]*=//p" "$build_dir/CMakeCache.txt"
}

if [ $# -gt 0 ]; then
    build_dir="$(cd "$1" && pwd)"
    if [ ! -f "$build_dir/CMakeCache.txt" ] || [ ! -x "$build_dir/app/airplot" ]; then
        echo "package_test: $build_dir is no built airplot build directory" >&2
        exit 2
    fi
    if [ "$(cache_value CMAKE_BUILD_TYPE)" != Release ]; then
        echo "package_test: $build_dir is a '$(cache_value CMAKE_BUILD_TYPE)' build, not Release" >&2
        exit 2
    fi
else
    build_dir="$airplot_root/build-package"
    echo "package_test: Release build with tests in $build_dir" >&2
    build_airplot "$build_dir" -DCMAKE_BUILD_TYPE=Release -DAIRPLOT_TESTS=ON \
        -DAIRPLOT_BENCHMARKS=OFF -DAIRPLOT_SANITIZE= -DAIRPLOT_WERROR=ON >/dev/null
fi
version="$(cache_value CMAKE_PROJECT_VERSION)"

work="$(mktemp -d /tmp/airplot-package-test-XXXXXX)"
trap 'rm -rf "$work"' EXIT

echo "== install into a DESTDIR" >&2
prefix=/usr/local
DESTDIR="$work/dest" cmake --install "$build_dir" --prefix "$prefix" >/dev/null
root="$work/dest$prefix"
printf '%s\n' "${installed_files[@]}" >"$work/expected-install"
(cd "$work/dest" && find . -not -type d | sed "s|^\./${prefix#/}/||" | sort) >"$work/install"
compare_lists "installed files" "$work/expected-install" "$work/install"
if [ -x "$root/bin/airplot" ]; then
    found="$("$root/bin/airplot" --version)" || true
    [ "$found" = "airplot $version" ] || fail "installed airplot --version says '$found'"
else
    fail "no executable $prefix/bin/airplot"
fi

echo "== manual page, desktop entry and AppStream metadata" >&2
if have_tool man man-db; then
    if ! man --warnings -l "$root/share/man/man1/airplot.1" >/dev/null 2>"$work/man-warnings" ||
        [ -s "$work/man-warnings" ]; then
        fail "man --warnings reports:"
        sed 's/^/    /' "$work/man-warnings" >&2
    fi
else
    skip "man --warnings (man-db is not installed)"
fi
desktop="$root/share/applications/airplot.desktop"
if have_tool desktop-file-validate desktop-file-utils; then
    desktop-file-validate "$desktop" || fail "desktop-file-validate rejects airplot.desktop"
else
    skip "desktop-file-validate (desktop-file-utils is not installed)"
fi
# The window's WM_CLASS class is Airplot; the desktop matches the two by this key.
grep -qx 'StartupWMClass=Airplot' "$desktop" || fail "airplot.desktop lacks StartupWMClass=Airplot"
metainfo="$root/share/metainfo/airplot.metainfo.xml"
if have_tool appstreamcli appstream; then
    appstreamcli validate --no-net "$metainfo" >"$work/appstream" 2>&1 || {
        fail "appstreamcli validate rejects airplot.metainfo.xml:"
        sed 's/^/    /' "$work/appstream" >&2
    }
else
    skip "appstreamcli validate (appstream is not installed)"
fi
# The version lives in CMakeLists.txt; the metadata and the changelog must name it too.
newest_release="$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$metainfo" | head -n 1)"
[ "$newest_release" = "$version" ] ||
    fail "the newest release in airplot.metainfo.xml is '$newest_release', not $version"
grep -q "^## $version - " "$airplot_root/CHANGELOG.md" ||
    fail "CHANGELOG.md has no '## $version - DATE' section"

echo "== Debian package" >&2
if ! have_tool dpkg-shlibdeps dpkg-dev || ! have_tool file file; then
    skip "the Debian package (cpack needs dpkg-shlibdeps from dpkg-dev, and file)"
else
    arch="$(dpkg --print-architecture)"
    deb="$work/deb/airplot_${version}_${arch}.deb"
    if ! cpack --config "$build_dir/CPackConfig.cmake" -G DEB -B "$work/deb" >"$work/cpack" 2>&1; then
        fail "cpack -G DEB failed:"
        sed 's/^/    /' "$work/cpack" >&2
    elif [ ! -f "$deb" ]; then
        fail "cpack made no $(basename "$deb"):"
        ls "$work/deb" | sed 's/^/    /' >&2
    else
        printf '%s\n' "${package_files[@]}" >"$work/expected-package"
        dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' | sort \
            >"$work/package"
        compare_lists "files in the package" "$work/expected-package" "$work/package"

        depends="$(dpkg-deb -f "$deb" Depends)"
        echo "package_test: Depends: $depends" >&2
        grep -Eq '(^|, )libx11-6( |,|$)' <<<"$depends" || fail "Depends does not name libx11-6"
        for library in libnl-3-200 libnl-genl-3-200 libnl-route-3-200 libprometheus-cpp-core1.0 \
            libprometheus-cpp-pull1.0 libpng16-16 libjpeg62-turbo; do
            grep -Eq "(^|, )$library( |,|$)" <<<"$depends" || fail "Depends does not name $library"
        done
        # Versioned libc6 and libstdc++6 entries come only from dpkg-shlibdeps reading the binary.
        grep -Eq '(^|, )libc6 \(>= [^)]+\)' <<<"$depends" ||
            fail "Depends has no versioned libc6: not made by dpkg-shlibdeps"
        [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version is not $version"

        dpkg-deb -x "$deb" "$work/unpacked"
        doc="$work/unpacked/usr/share/doc/airplot"
        grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
            "$doc/copyright" || fail "copyright is not in Debian's machine-readable format"
        for packed in "$doc/changelog.gz" "$work/unpacked/usr/share/man/man1/airplot.1.gz"; do
            # gzip -9n: maximal compression, and neither the file's name nor its time inside.
            description="$(file -b "$packed")"
            grep -q 'max compression' <<<"$description" && ! grep -q 'was "' <<<"$description" &&
                ! grep -q 'last modified' <<<"$description" ||
                fail "$(basename "$packed") is not compressed with gzip -9n: $description"
        done
        # The hardening a distribution's build gives, read off the packaged binary itself (the
        # lintian check below names only what its version looks for).
        binary="$work/unpacked/usr/bin/airplot"
        if have_tool readelf binutils; then
            readelf -W --dynamic --program-headers --file-header "$binary" >"$work/elf" 2>&1
            readelf -W --dyn-syms "$binary" >"$work/symbols" 2>&1
            grep -q 'GNU_RELRO' "$work/elf" || fail "the binary has no RELRO segment"
            grep -Eq '\(FLAGS_1\).*\bNOW\b' "$work/elf" || fail "the binary is not linked with -z now"
            grep -Eq 'Type: +DYN' "$work/elf" || fail "the binary is not position independent"
            grep -q '__stack_chk_fail' "$work/symbols" || fail "the binary has no stack protector"
            grep -Eq '__[a-z]+_chk\b' "$work/symbols" || fail "the binary calls no fortified functions"
        else
            skip "the binary's hardening (readelf from binutils is not installed)"
        fi

        gzip -dc "$doc/changelog.gz" >"$work/changelog"
        changelog_version="$(dpkg-parsechangelog -l "$work/changelog" -S Version 2>"$work/parse")"
        [ "$changelog_version" = "$version" ] && [ ! -s "$work/parse" ] || {
            fail "the package's changelog does not open with version $version:"
            sed 's/^/    /' "$work/parse" >&2
        }

        if have_tool lintian lintian; then
            # -I: the hardening tags that matter (hardening-no-bindnow) are informational.
            lintian -I "$deb" >"$work/lintian" 2>/dev/null || true
            if [ -s "$work/lintian" ]; then
                sed 's/^/package_test: lintian: /' "$work/lintian" >&2
            fi
            grep -q '^E: ' "$work/lintian" && fail "lintian reports errors"
            grep -q ' hardening-' "$work/lintian" &&
                fail "lintian finds the binary built without the usual hardening"
        else
            skip "lintian (lintian is not installed)"
        fi
    fi
fi

if [ "$failures" -gt 0 ]; then
    echo "package_test: $failures check(s) failed" >&2
    exit 1
fi
echo "package_test: all packaging checks passed" >&2
