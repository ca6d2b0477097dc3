#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Photographs the window for the README with airplot's own --screenshot on a private Xvfb and
# writes docs/airplot.png:
#   scripts/make_screenshot.sh [BUILD_DIR]
# BUILD_DIR holds a built airplot (BUILD_DIR/app/airplot); without it the program is built in
# build-run, as scripts/run.sh does. As root the program sees a wireless table without any
# interface, so the picture shows its ten example readings whatever this machine's WiFi does;
# otherwise it reads the real table.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

theme=tokyo-night
shot="$airplot_root/docs/airplot.png"

ensure_packages "${runtime_packages[@]}" xvfb xfonts-base python3
if [ $# -gt 0 ]; then
    airplot="$(cd "$1" && pwd)/app/airplot"
else
    build_airplot "$airplot_root/build-run" -DAIRPLOT_TESTS=OFF >/dev/null
    airplot="$airplot_root/build-run/app/airplot"
fi
if [ ! -x "$airplot" ]; then
    echo "make_screenshot: no program at $airplot" >&2
    exit 1
fi

work="$(mktemp -d /tmp/airplot-screenshot-XXXXXX)"
xvfb_pid=
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

if ! start_private_xvfb "$work"; then
    echo "make_screenshot: could not start Xvfb" >&2
    exit 1
fi
# The picture should not depend on the caller's drawing settings.
unset TILEKIT_THEME TILEKIT_RENDER_MODE TILEKIT_ROUNDED TILEKIT_NO_CACHE
# Only the (faked) wireless table is read, never the machine's own interfaces over nl80211.
export AIRPLOT_SOURCE=table

run=("$airplot" --quiet --theme "$theme" --screenshot "$work/airplot.png")
mkdir "$work/net"
printf '%s\n' \
    'Inter-| sta-|   Quality        |   Discarded packets               | Missed | WE' \
    ' face | tus | link level noise |  nwid  crypt   frag  retry   misc | beacon | 22' \
    >"$work/net/wireless"
: >"$work/net/dev"
if [ "$(id -u)" -eq 0 ] && unshare -m true 2>/dev/null; then
    # A private mount namespace: the bind mount over /proc/<pid>/net is seen by airplot alone.
    unshare -m sh -c 'mount --bind "$1" "/proc/$$/net" && shift && exec "$@"' sh \
        "$work/net" "${run[@]}" >/dev/null
else
    echo "make_screenshot: not root, so the picture shows this machine's own wireless table" >&2
    "${run[@]}" >/dev/null
fi

# The program writes stored (uncompressed) deflate blocks; the same scanlines deflated again
# give the same pixels in a file a fraction of the size.
python3 - "$work/airplot.png" "$shot" <<'PYTHON'
import struct
import sys
import zlib

source, target = sys.argv[1:]
data = open(source, "rb").read()
signature, pos, chunks, idat = data[:8], 8, [], b""
while pos < len(data):
    length, kind = struct.unpack(">I4s", data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + length]
    pos += 12 + length
    if kind == b"IDAT":
        idat += body
    else:
        chunks.append((kind, body))

def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

packed = zlib.compress(zlib.decompress(idat), 9)
out = signature
for kind, body in chunks:
    if kind == b"IEND":
        out += chunk(b"IDAT", packed)
    out += chunk(kind, body)
open(target, "wb").write(out)
PYTHON
echo "make_screenshot: wrote $shot"
