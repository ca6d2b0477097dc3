#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The radio rig: boots a Debian kernel under qemu (TCG) with mac80211_hwsim's simulated radios,
# a user-space medium that sets the signal each radio hears, hostapd and wpa_supplicant, and
# runs airplot's end-to-end radio cases inside it. The guest writes what it saw (airplot's rows
# and readings files, iw's answers, /proc/net/wireless) to a second serial port; check.sh
# compares it here on the host.
#
#   tests/rig/rig.sh --airplot PATH --medium PATH [--out DIR] [--cases "sweep deadspot ..."]
#                    [--timeout SECONDS] [--keep]
# (--keep leaves the guest's initramfs.cpio in the output directory.)
#
# Exit status 0: every case passed; 1: a case failed or the guest did not finish; 77: the rig
# cannot run here (no qemu, no cpio or busybox-static, the kernel package cannot be fetched),
# with the reason on standard error. Environment: AIRPLOT_RIG_CACHE, the directory for the
# kernel package and what is unpacked from it (default /var/cache/airplot-rig when writable,
# else ~/.cache/airplot-rig); AIRPLOT_RIG_KERNEL, a linux-image package name to use instead of
# the one linux-image-amd64 depends on; AIRPLOT_RIG_SMP, the guest's processors (default 2).
set -euo pipefail

rig_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
airplot=""
medium=""
out=""
cases="sweep deadspot default_source no_interface report spare_station roam scan five_ghz ping"
timeout_seconds=300
keep=0
while [ $# -gt 0 ]; do
    case "$1" in
        --airplot) airplot="$2"; shift 2 ;;
        --medium) medium="$2"; shift 2 ;;
        --out) out="$2"; shift 2 ;;
        --cases) cases="$2"; shift 2 ;;
        --timeout) timeout_seconds="$2"; shift 2 ;;
        --keep) keep=1; shift ;;
        *) echo "rig: unknown argument $1" >&2; exit 2 ;;
    esac
done
[ -x "$airplot" ] || { echo "rig: --airplot PATH (the built program) is required" >&2; exit 2; }
[ -x "$medium" ] || { echo "rig: --medium PATH (the built hwsim_medium) is required" >&2; exit 2; }
[ -n "$out" ] || out="$(dirname "$airplot")/rig-out"

skip() {
    echo "rig: SKIPPED: $*" >&2
    exit 77
}

# --- what the host needs -------------------------------------------------------------------
for tool in qemu-system-x86_64 cpio timeout ldd dpkg-deb; do
    command -v "$tool" >/dev/null 2>&1 ||
        skip "$tool is not installed (apt-get install qemu-system-x86 cpio; scripts/setup.sh lists the rig's packages)"
done
find_tool() {
    local name="$1" dir
    for dir in /usr/sbin /sbin /usr/bin /bin; do
        [ -x "$dir/$name" ] && { echo "$dir/$name"; return 0; }
    done
    return 1
}
busybox="/bin/busybox"
if [ ! -x "$busybox" ] || ! (ldd "$busybox" 2>&1 || true) | grep -q 'not a dynamic executable'; then
    busybox=""
fi
[ -n "$busybox" ] || skip "no static busybox (apt-get install busybox-static)"
guest_tools=()
for name in hostapd hostapd_cli wpa_supplicant wpa_cli iw; do
    path="$(find_tool "$name")" || skip "$name is not installed (apt-get install hostapd wpasupplicant iw)"
    guest_tools+=("$path")
done

# --- the kernel ------------------------------------------------------------------------------
cache="${AIRPLOT_RIG_CACHE:-}"
if [ -z "$cache" ]; then
    cache=/var/cache/airplot-rig
    if ! mkdir -p "$cache" 2>/dev/null || [ ! -w "$cache" ]; then
        cache="${XDG_CACHE_HOME:-$HOME/.cache}/airplot-rig"
    fi
fi
mkdir -p "$cache" || skip "cannot create the cache directory $cache"

kernel_package="${AIRPLOT_RIG_KERNEL:-}"
if [ -z "$kernel_package" ]; then
    kernel_package="$(apt-cache depends linux-image-amd64 2>/dev/null |
        awk '/Depends: linux-image-[0-9]/ { print $2; exit }')"
    if [ -z "$kernel_package" ] && [ "$(id -u)" -eq 0 ]; then
        apt-get update -qq >/dev/null 2>&1 || true
        kernel_package="$(apt-cache depends linux-image-amd64 2>/dev/null |
            awk '/Depends: linux-image-[0-9]/ { print $2; exit }')"
    fi
fi
[ -n "$kernel_package" ] || skip "apt knows no linux-image-amd64 (not a Debian machine, or no package lists)"
kernel_release="${kernel_package#linux-image-}"
kernel_release="${kernel_release%-unsigned}"
modules=(rfkill cfg80211 libarc4 mac80211 virtio_ring virtio mac80211_hwsim)
unpacked="$cache/$kernel_release"
# Guests that start together fetch and unpack the kernel once: the first holds the lock.
exec 9>"$cache/.lock"
flock 9
if [ ! -s "$unpacked/vmlinuz" ] || [ ! -s "$unpacked/mac80211_hwsim.ko" ]; then
    deb="$(ls "$cache/${kernel_package}"_*.deb 2>/dev/null | tail -n 1 || true)"
    if [ -z "$deb" ]; then
        echo "rig: downloading $kernel_package into $cache (about 70 MB, once)" >&2
        if ! (cd "$cache" && apt-get download "$kernel_package" >/dev/null 2>&1); then
            if [ "$(id -u)" -eq 0 ]; then
                apt-get update -qq >/dev/null 2>&1 || true
                (cd "$cache" && apt-get download "$kernel_package" >/dev/null 2>&1) || true
            fi
        fi
        deb="$(ls "$cache/${kernel_package}"_*.deb 2>/dev/null | tail -n 1 || true)"
        [ -n "$deb" ] || skip "cannot download $kernel_package (apt-get download failed: offline?)"
    fi
    work="$(mktemp -d "$cache/unpack.XXXXXX")"
    trap 'rm -rf "$work"' EXIT
    members=("./boot/vmlinuz-$kernel_release")
    for module in "${modules[@]}"; do
        members+=("*/$module.ko" "*/$module.ko.xz" "*/$module.ko.zst" "*/$module.ko.gz")
    done
    dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$work" --wildcards "${members[@]}" 2>/dev/null || true
    [ -s "$work/boot/vmlinuz-$kernel_release" ] || { rm -rf "$work"; skip "$deb holds no vmlinuz-$kernel_release"; }
    mkdir -p "$work/out"
    cp "$work/boot/vmlinuz-$kernel_release" "$work/out/vmlinuz"
    for module in "${modules[@]}"; do
        found="$( (find "$work" -name "$module.ko*" 2>/dev/null || true) | head -n 1)"
        [ -n "$found" ] || { rm -rf "$work"; skip "$deb holds no $module module"; }
        case "$found" in
            *.ko.xz) xz -dc "$found" >"$work/out/$module.ko" ;;
            *.ko.zst) zstd -qdc "$found" >"$work/out/$module.ko" ;;
            *.ko.gz) gzip -dc "$found" >"$work/out/$module.ko" ;;
            *) cp "$found" "$work/out/$module.ko" ;;
        esac
    done
    echo "$deb" >"$work/out/package"
    rm -rf "$unpacked"
    mv "$work/out" "$unpacked"
    rm -rf "$work"
fi
flock -u 9
exec 9>&-

# --- the initramfs ---------------------------------------------------------------------------
rm -rf "$out"
mkdir -p "$out"
root="$out/root"
mkdir -p "$root"/{bin,sbin,usr/bin,usr/sbin,lib/modules,proc,sys,dev,tmp,run,etc,rig/cases}
cp "$busybox" "$root/bin/busybox"
for module in "${modules[@]}"; do cp "$unpacked/$module.ko" "$root/lib/modules/"; done
printf '%s\n' "${modules[@]}" >"$root/lib/modules/order"

# A binary and every shared library it loads, at the same paths as on the host.
add_binary() {
    local binary="$1" target="$2" lib
    mkdir -p "$root$(dirname "$target")"
    cp -L "$binary" "$root$target"
    while read -r lib; do
        [ -e "$root$lib" ] && continue
        mkdir -p "$root$(dirname "$lib")"
        cp -L "$lib" "$root$lib"
    done < <(ldd "$binary" 2>/dev/null | awk '/=> \// { print $3 } /^[ \t]*\/[^ ]+ \(/ { print $1 }')
}
for tool in "${guest_tools[@]}"; do add_binary "$tool" "/usr/sbin/$(basename "$tool")"; done
add_binary "$airplot" /usr/bin/airplot
add_binary "$medium" /usr/bin/hwsim_medium
# The signed regulatory database (wireless-regdb), for the cases that set a country: without it
# the world domain lets no access point beacon on 5 GHz.
mkdir -p "$root/lib/firmware"
for file in regulatory.db regulatory.db.p7s; do
    [ -e "/lib/firmware/$file" ] && cp -L "/lib/firmware/$file" "$root/lib/firmware/$file"
done
cp "$rig_dir/guest/init" "$root/init"
cp "$rig_dir/guest/lib.sh" "$root/rig/lib.sh"
cp "$rig_dir"/cases/*.sh "$root/rig/cases/"
chmod +x "$root/init"
echo "$cases" >"$root/rig/cases.list"
echo "root:x:0:0:root:/:/bin/sh" >"$root/etc/passwd"
(cd "$root" && find . -print0 | cpio --null -o -H newc --quiet) >"$out/initramfs.cpio"
rm -rf "$root"

# --- the run ---------------------------------------------------------------------------------
smp="${AIRPLOT_RIG_SMP:-2}"
echo "rig: kernel $kernel_release, cases: $cases; booting under qemu (TCG, $smp processors)" >&2
start=$(date +%s)
status=0
timeout --foreground -k 5 "$timeout_seconds" qemu-system-x86_64 \
    -accel tcg,thread=multi -cpu max -smp "$smp" -m 512M -nographic -no-reboot \
    -kernel "$unpacked/vmlinuz" -initrd "$out/initramfs.cpio" \
    -append "console=ttyS0 quiet loglevel=3 panic=-1 rdinit=/init" \
    -serial "file:$out/console.log" -serial "file:$out/results.txt" \
    -monitor none -nic none </dev/null >"$out/qemu.log" 2>&1 || status=$?
elapsed=$(( $(date +%s) - start ))
[ "$keep" -eq 1 ] || rm -f "$out/initramfs.cpio"
echo "rig: guest ran ${elapsed}s (exit $status)" >&2
if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    echo "rig: FAILED: the guest did not power off within ${timeout_seconds}s" >&2
    tail -n 30 "$out/console.log" >&2 || true
    exit 1
fi
if [ "$status" -ne 0 ]; then
    echo "rig: FAILED: qemu exited with $status" >&2
    cat "$out/qemu.log" >&2
    exit 1
fi
"$rig_dir/check.sh" "$out" "$cases"
