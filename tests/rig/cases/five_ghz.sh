# SPDX-License-Identifier: MIT
# A 5 GHz access point on channel 36 at 80 MHz (radio 0), in a country whose 5150-5250 MHz band
# needs no radar detection (the guest has the signed regulatory.db), and two stations. airplot
# reads each in console mode with --readings: the first one's band, channel and width against
# iw dev info; the second one's counts of packets, retries and failures, added up, against the
# change in iw's station dump over a burst of frames through a medium that loses 85 in 100
# of their attempts. Checked here, in the guest; every check prints "RIG five_ghz PASS|FAIL".
country=US
if ! rig_country "$country"; then
    rig_out "FAIL regulatory domain $country not applied: $(iw reg get 2>&1 | head -n 2 | tr '\n' ' ')"
    exit 1
fi
# No IPv6 chatter: the only frames the station sends to its access point are the burst's.
for conf in all default; do echo 1 >"/proc/sys/net/ipv6/conf/$conf/disable_ipv6"; done 2>/dev/null
rig_ap 0 rig-five 36 "country_code=$country" ieee80211n=1 ieee80211ac=1 wmm_enabled=1 \
    'ht_capab=[HT40+]' vht_oper_chwidth=1 vht_oper_centr_freq_seg0_idx=42 || exit 1
# Two stations: radio 2 as its hardware allows (VHT, 80 MHz) for the channel, radio 1 without
# HT for the counts. An HT station sends its data in aggregates, and hwsim's report of an
# aggregate carries no attempts, so the kernel would count their retries as none. The kernel
# lists the later radio's interfaces first: airplot, reading the first associated one, reads
# radio 2 until it disconnects.
rig_sta 2 rig-five &
first=$!
rig_sta 1 rig-five disable_ht=1 || exit 1
wait $first || exit 1
wide=$(rig_iface 2)
sta=$(rig_iface 1)
ap=$(rig_addr 0)
# The burst: pings to an address the access point's own address stands for, so that each
# is a frame to the access point that wants its acknowledgement.
ip addr add 10.77.0.2/24 dev "$sta"
arp -i "$sta" -s 10.77.0.1 "$ap"
rig_out "setup ap=$ap wide=$wide sta=$sta country=$country"

iw dev "$wide" info >wide-info.txt 2>&1
AIRPLOT_SOURCE=nl80211 airplot --console --duration 3 --readings wide.csv >wide.out 2>&1
rig_out "airplot wide status=$?"
wpa_cli -p /run/wpa_supplicant -i "$wide" disconnect >/dev/null
rig_wait_unlinked "$wide" 5

snapshot() {
    {
        echo "@ $1"
        iw dev "$sta" station dump
    } >>iw.txt 2>&1
}
# Until the station's totals stand still for half a second.
settle() {
    local last="" now i=0
    while [ $i -lt 20 ]; do
        now=$(iw dev "$sta" station dump | grep -E 'tx (packets|retries|failed):' | tr -d ' \t\n')
        [ "$now" = "$last" ] && return 0
        last=$now
        sleep 0.5
        i=$((i + 1))
    done
}
AIRPLOT_SOURCE=nl80211 airplot --console --duration 8 --readings lossy.csv >lossy.out 2>&1 &
run=$!
sleep 1.5
snapshot before
rig_loss 0 1 85
ping -I "$sta" -i 0.01 -w 3 -q 10.77.0.1 >ping.txt 2>&1
rig_loss 0 1 0
settle
snapshot after
wait $run
status=$?
rig_out "airplot lossy status=$status"
rig_medium stats >medium.txt

# A link the medium sets below -75 dBm, with every attempt lost below it: each ping fails.
tx_failed() { iw dev "$sta" station dump | awk '$1 == "tx" && $2 == "failed:" { print $3 }'; }
rig_signal 0 1 -80
rig_loss_below -75 100
failed_before=$(tx_failed)
ping -I "$sta" -c 5 -i 0.05 -w 1 -q 10.77.0.1 >/dev/null 2>&1
failed_after=$(tx_failed)
rig_loss_below -128 0
rig_signal 0 1 -40
weak=0
[ $((failed_after - failed_before)) -ge 5 ] || weak=1
rig_out "$([ $weak -eq 0 ] && echo PASS || echo FAIL) below -75 dBm every frame is lost: tx failed went from $failed_before to $failed_after over 5 pings"

awk -v ap="$ap" -v wide="$wide" -v sta="$sta" '
    function result(ok, what) {
        print "RIG five_ghz " (ok ? "PASS " : "FAIL ") what
        if (!ok) failed = 1
    }
    FNR == 1 { file++ }
    # wide-info.txt: the channel iw dev info gives the wide station.
    file == 1 && $1 == "channel" {
        iw_channel = $2; iw_freq = substr($3, 2) + 0
        for (i = 1; i < NF; i++) if ($i == "width:") iw_width = $(i + 1)
    }
    file == 1 { next }
    # wide.csv: every reading on that channel.
    file == 2 && FNR > 1 {
        split($0, f, ",")
        if (f[7] == "none") { wide_gaps++; next }
        wide_rows++
        if (f[3] != wide || f[8] != ap || f[9] != iw_freq || f[12] != iw_channel || f[13] != "5" || f[14] != iw_width)
            bad = bad " " f[4] ":" f[3] "/" f[8] "/" f[9] "/" f[12] "/" f[13] "/" f[14]
    }
    file == 2 { next }
    # iw.txt: the lossy station'"'"'s totals before and after the burst.
    file == 3 && /^@ / { when = $2; next }
    file == 3 && $1 == "tx" && $2 == "packets:" { total[when, "packets"] = $3 }
    file == 3 && $1 == "tx" && $2 == "retries:" { total[when, "retries"] = $3 }
    file == 3 && $1 == "tx" && $2 == "failed:" { total[when, "failed"] = $3 }
    file == 3 { next }
    # lossy.out: no roam within one access point.
    file == 4 && /^airplot: roamed from / { roams++ }
    file == 4 { next }
    # lossy.csv
    FNR == 1 { next }
    {
        split($0, f, ",")
        if (f[7] == "none") { gaps++; next }
        rows++
        if (f[3] != sta || f[8] != ap) other = other " " f[4] ":" f[3] "/" f[8]
        if (f[19] != "") { counted++; sum["packets"] += f[19]; sum["retries"] += f[20]; sum["failed"] += f[21] }
    }
    END {
        result(iw_freq == 5180 && iw_channel == 36, "iw dev info: channel " iw_channel " (" iw_freq " MHz), width " iw_width " MHz")
        result(iw_width == 80, "width: iw says " iw_width " MHz, 80 MHz wanted (channel 36 with center 42, allowed in the domain)")
        result(wide_rows >= 2 && wide_gaps == 0 && bad == "", "readings of " wide " (" wide_rows + 0 ", " wide_gaps + 0 " gaps): BSSID " ap ", 5180 MHz, channel 36, band 5, width " iw_width " as iw" bad)
        result(rows >= 6 && gaps == 0 && other == "", "readings of " sta ": " rows + 0 " (" gaps + 0 " gaps)" other)
        result(roams == 0, "no roam line: " roams + 0)
        split("packets retries failed", names, " ")
        for (i = 1; i <= 3; i++) {
            k = names[i]; change = total["after", k] - total["before", k]
            result(sum[k] == change && change > 0, \
                   "tx " k ": the readings count " sum[k] + 0 " over " counted + 0 " readings, iw station dump went from " total["before", k] " to " total["after", k])
        }
        exit failed
    }
' wide-info.txt wide.csv iw.txt lossy.out lossy.csv >checks.txt
checked=$?
cat checks.txt >&3
for file in wide-info.txt wide.out wide.csv lossy.out lossy.csv iw.txt ping.txt medium.txt \
    checks.txt; do
    rig_save "$file" "$file"
done
[ "$status" -eq 0 ] && [ "$checked" -eq 0 ] && [ "$weak" -eq 0 ]
