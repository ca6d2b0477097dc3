# SPDX-License-Identifier: MIT
# The radio rig's guest library, sourced by /init and by every case (busybox sh).
#
# Radios are mac80211_hwsim's, numbered 0 .. RIG_RADIOS-1 by the NN of their permanent address
# 02:00:00:00:NN:00; every frame between them passes through the medium (hwsim_medium), which
# gives each receiving radio the signal set for the sending one. A case uses:
#
#   rig_iface RADIO               the radio's network interface wlanRADIO, made when first asked
#                                 for (radios have no interface otherwise)
#   rig_addr RADIO                its MAC address, also the BSSID of an access point on it
#   rig_ap RADIO SSID CHANNEL [LINE...]
#                                 start hostapd on the radio: an open network SSID on CHANNEL
#                                 (1-14: 2.4 GHz, else 5 GHz), extra hostapd.conf LINEs; waits
#                                 until the access point is enabled
#   rig_sta RADIO SSID [LINE...]  start wpa_supplicant on the radio for the open network SSID
#                                 (extra LINEs inside its network block, e.g. bssid=...); waits
#                                 until the station is associated
#   rig_wait_link IFACE SECONDS   wait until IFACE is associated (status 1 on timeout)
#   rig_wait_unlinked IFACE SECONDS
#   rig_signal RX TX DBM          RX hears TX at DBM (-128 .. 127; "*" for every radio)
#   rig_drop RX TX on|off         RX does not hear TX at all (a dead spot), or hears it again
#   rig_loss RX TX PERCENT        RX loses this share of the attempts of TX's frames: a frame
#                                 that wants an acknowledgement is tried again (retries) and
#                                 fails when every attempt is lost
#   rig_loss_below DBM PERCENT    every link set below DBM loses PERCENT instead (0: no rule)
#   rig_probes RADIO              how many probe requests the radio has sent (the medium counts)
#   rig_country CC                the regulatory domain of country CC (the guest has the signed
#                                 regulatory.db); waits until the kernel applies it
#   rig_medium COMMAND...         any medium command: show, stats (see hwsim_medium.cpp)
#   rig_scan IFACE                scan (iw dev IFACE scan), the result on standard output
#   rig_roam IFACE BSSID          make the station move to another access point (wpa_cli roam)
#   rig_reconnect IFACE           make the station associate again now (wpa_cli reassociate)
#   rig_snapshot IFACE FILE       append to FILE, marked with the UTC second: iw dev IFACE link,
#                                 iw dev IFACE station dump and /proc/net/wireless
#   rig_out WORDS...              one result line "RIG <case> WORDS" for the host
#   rig_save NAME FILE            send FILE to the host, as files/<case>/NAME in the rig's output
#   rig_log WORDS...              a line on the console (the rig's console.log)
#
# Each case runs in its own directory /tmp/rig/<case>; after it the rig stops every access point
# and station it started, removes the interfaces, sets every link back to -40 dBm without
# losses, and the regulatory domain back to the world's.

RIG_RADIOS=4
RIG_MEDIUM_SOCK=/run/medium.sock
RIG_PIDS=/run/rig.pids

rig_out() { echo "RIG $RIG_CASE $*" >&3; }
rig_log() { echo "rig[$RIG_CASE]: $*"; }

rig_save() {
    if [ ! -f "$2" ]; then
        rig_out "missing-file $1"
        return 0
    fi
    echo "RIG-FILE $RIG_CASE/$1" >&3
    awk '{ print "| " $0 }' "$2" >&3
    echo "RIG-END" >&3
}

rig_medium() { hwsim_medium ctl "$RIG_MEDIUM_SOCK" "$@"; }
rig_signal() { rig_medium signal "$1" "$2" "$3" >/dev/null; }
rig_drop() { rig_medium drop "$1" "$2" "$3" >/dev/null; }
rig_loss() { rig_medium loss "$1" "$2" "$3" >/dev/null; }
rig_loss_below() { rig_medium loss-below "$1" "$2" >/dev/null; }

rig_probes() { rig_medium stats | sed -n 's/.* probes=\([0-9,]*\).*/\1/p' | cut -d, -f$(($1 + 1)); }

rig_country() {
    local i=0
    iw reg set "$1" || return 1
    while [ $i -lt 50 ]; do
        iw reg get 2>/dev/null | grep -q "^country $1:" && return 0
        sleep 0.1
        i=$((i + 1))
    done
    return 1
}

rig_medium_start() {
    hwsim_medium serve "$RIG_MEDIUM_SOCK" --radios "$RIG_RADIOS" --signal -40 \
        >/run/medium.log 2>&1 &
    local i=0
    while [ $i -lt 100 ]; do
        rig_medium stats >/dev/null 2>&1 && return 0
        sleep 0.1
        i=$((i + 1))
    done
    return 1
}

rig_addr() { printf '02:00:00:00:%02x:00\n' "$1"; }

# Radios start without interfaces; a case's first rig_iface RADIO makes wlanRADIO on phyRADIO
# (with the radio's permanent address), so that only the interfaces a case uses exist.
rig_iface() {
    if [ ! -e "/sys/class/net/wlan$1" ]; then
        iw phy "phy$1" interface add "wlan$1" type managed || return 1
    fi
    echo "wlan$1"
}

# Removes every wireless network interface.
rig_del_ifaces() {
    local dev
    for dev in /sys/class/net/*; do
        [ -e "$dev/phy80211" ] || continue
        ip link set "$(basename "$dev")" down
        iw dev "$(basename "$dev")" del
    done
}

# Runs "$@" in the background, to be stopped by rig_reset.
rig_spawn() {
    local log="$1"
    shift
    "$@" >"$log" 2>&1 &
    echo $! >>"$RIG_PIDS"
}

rig_ap() {
    local radio="$1" ssid="$2" channel="$3" ifname mode conf i
    shift 3
    ifname="$(rig_iface "$radio")" || { rig_log "no radio $radio"; return 1; }
    mode=g
    [ "$channel" -gt 14 ] && mode=a
    conf="/run/hostapd-$radio.conf"
    {
        echo "interface=$ifname"
        echo "driver=nl80211"
        echo "ssid=$ssid"
        echo "hw_mode=$mode"
        echo "channel=$channel"
        echo "beacon_int=100"
        echo "ctrl_interface=/run/hostapd"
        for line in "$@"; do echo "$line"; done
    } >"$conf"
    rig_spawn "/run/hostapd-$radio.log" hostapd -t "$conf"
    i=0
    while [ $i -lt 200 ]; do
        hostapd_cli -p /run/hostapd -i "$ifname" status 2>/dev/null | grep -q '^state=ENABLED' &&
            return 0
        sleep 0.1
        i=$((i + 1))
    done
    rig_log "hostapd on $ifname did not come up"
    cat "/run/hostapd-$radio.log"
    return 1
}

rig_sta() {
    local radio="$1" ssid="$2" ifname conf
    shift 2
    ifname="$(rig_iface "$radio")" || { rig_log "no radio $radio"; return 1; }
    conf="/run/wpa-$radio.conf"
    {
        echo "ctrl_interface=/run/wpa_supplicant"
        echo "autoscan=periodic:1"
        echo "network={"
        echo "    ssid=\"$ssid\""
        echo "    key_mgmt=NONE"
        echo "    scan_ssid=1"
        for line in "$@"; do echo "    $line"; done
        echo "}"
    } >"$conf"
    rig_spawn "/run/wpa-$radio.log" wpa_supplicant -t -i "$ifname" -D nl80211 -c "$conf"
    rig_wait_link "$ifname" 30 || {
        rig_log "$ifname did not associate with $ssid"
        cat "/run/wpa-$radio.log"
        return 1
    }
}

rig_wait_link() {
    local i=0 limit=$(($2 * 10))
    while [ $i -lt $limit ]; do
        iw dev "$1" link 2>/dev/null | grep -q '^Connected to' && return 0
        sleep 0.1
        i=$((i + 1))
    done
    return 1
}

rig_wait_unlinked() {
    local i=0 limit=$(($2 * 10))
    while [ $i -lt $limit ]; do
        iw dev "$1" link 2>/dev/null | grep -q '^Connected to' || return 0
        sleep 0.1
        i=$((i + 1))
    done
    return 1
}

rig_scan() { iw dev "$1" scan; }
rig_roam() { wpa_cli -p /run/wpa_supplicant -i "$1" roam "$2"; }
# After a lost association wpa_supplicant waits about 10 s before it tries an access point that
# failed it again; a case that wants the station back at once says so.
rig_reconnect() { wpa_cli -p /run/wpa_supplicant -i "$1" reassociate >/dev/null; }

rig_snapshot() {
    {
        echo "@ $(date -u +%Y-%m-%dT%H:%M:%S)"
        echo "# link"
        iw dev "$1" link
        echo "# dump"
        iw dev "$1" station dump
        echo "# wireless"
        cat /proc/net/wireless
        echo "@ end $(date -u +%Y-%m-%dT%H:%M:%S)"
    } >>"$2" 2>&1
}

# Waits up to 5 s for process PID to end (a zombie counts as ended: PID 1 reaps it late).
rig_wait_gone() {
    local i=0
    while [ $i -lt 50 ] && [ -d "/proc/$1" ] &&
        [ "$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null)" != Z ]; do
        sleep 0.1
        i=$((i + 1))
    done
}

rig_reset() {
    local pid dev
    rig_medium show >"/tmp/rig/$RIG_CASE.medium" 2>&1
    rig_medium stats >>"/tmp/rig/$RIG_CASE.medium" 2>&1
    rig_save medium "/tmp/rig/$RIG_CASE.medium"
    for log in /run/hostapd-*.log /run/wpa-*.log; do
        [ -f "$log" ] && rig_save "$(basename "$log")" "$log" && rm -f "$log"
    done
    if [ -f "$RIG_PIDS" ]; then
        for pid in $(cat "$RIG_PIDS"); do kill "$pid" 2>/dev/null; done
        for pid in $(cat "$RIG_PIDS"); do rig_wait_gone "$pid"; done
        rm -f "$RIG_PIDS"
    fi
    rig_del_ifaces
    rig_drop '*' '*' off
    rig_signal '*' '*' -40
    rig_loss '*' '*' 0
    rig_loss_below -128 0
    iw reg get 2>/dev/null | grep -q '^country 00:' || iw reg set 00
}
