# SPDX-License-Identifier: MIT
# A roam: two access points of one network on different channels (radio 0 on channel 1, radio
# 2 on channel 11); the station (radio 1, wpa_supplicant with
# a background scan) starts on the first. airplot runs in console mode with --readings while
# the medium moves the signal from the first to the second until wpa_supplicant roams; iw's
# link, station dump, survey dump and interface info are taken several times a second. Checked here, in the
# guest, against iw of the same second: the roam line and where it stands, the readings
# file's BSSID, channel, band, SSID, counts, bitrates, signal averages and noise, and the
# report's table of access points. Every check prints "RIG roam PASS|FAIL ..."; the case ends
# with status 1 when one failed. What the kernel did not report is listed as "absent".
ssid=rig-roam
rig_ap 0 "$ssid" 1 ieee80211n=1 wmm_enabled=1 || exit 1
# The second access point starts out of reach, so that the station picks the first.
rig_signal 1 2 -95
rig_signal 2 1 -95
# Channel 11, not 5 GHz: the guest has no regulatory database, and the world domain lets no
# access point beacon there.
second_channel=11
rig_ap 2 "$ssid" "$second_channel" ieee80211n=1 wmm_enabled=1 || exit 1
rig_sta 1 "$ssid" 'bgscan="simple:1:-65:2"' || exit 1
sta=$(rig_iface 1)
ap_a=$(rig_addr 0)
ap_b=$(rig_addr 2)
if ! iw dev "$sta" link | grep -q "Connected to $ap_a"; then
    rig_roam "$sta" "$ap_a" >/dev/null
    sleep 3
fi
rig_out "setup ap_a=$ap_a ap_b=$ap_b second_channel=$second_channel sta=$sta"

# iw of this moment, marked with the UTC second it began and ended in.
snapshot() {
    {
        echo "@ $(date -u +%Y-%m-%dT%H:%M:%S)"
        echo "# link"
        iw dev "$sta" link
        echo "# dump"
        iw dev "$sta" station dump
        echo "# survey"
        iw dev "$sta" survey dump
        echo "# info"
        iw dev "$sta" info
        echo "@ end $(date -u +%Y-%m-%dT%H:%M:%S)"
    } >>iw.txt 2>&1
}
(while :; do snapshot; sleep 0.2; done) &
sampler=$!

# Ended a few seconds after the roam rather than by a fixed length: under emulation on a loaded
# machine the roam can come late. The duration only bounds a run that never sees one.
AIRPLOT_SOURCE=nl80211 airplot --console --duration 120 --place hall --readings roam.csv \
    >roam.out 2>&1 &
run=$!
sleep 5
# The first fades while the second comes up, 2 s a step.
for step in 0 1 2 3 4 5; do
    rig_signal 1 0 $((-50 - 8 * step))
    rig_signal 0 1 $((-50 - 8 * step))
    rig_signal 1 2 $((-90 + 8 * step))
    rig_signal 2 1 $((-90 + 8 * step))
    sleep 2
done
roamed=""
i=0
while [ $i -lt 150 ]; do
    iw dev "$sta" link | grep -q "Connected to $ap_b" && { roamed=by-itself; break; }
    sleep 0.1
    i=$((i + 1))
done
if [ -z "$roamed" ]; then
    # The background scan did not move it: ask wpa_supplicant to roam.
    rig_roam "$sta" "$ap_b" >/dev/null
    rig_wait_link "$sta" 10
    iw dev "$sta" link | grep -q "Connected to $ap_b" && roamed=asked
fi
rig_out "roamed=${roamed:-no} at=$(date -u +%H:%M:%S)"
sleep 5
kill -TERM $run 2>/dev/null
wait $run
status=$?
kill $sampler 2>/dev/null
wait $sampler 2>/dev/null
rig_out "airplot status=$status"
airplot --report roam.csv >roam.report 2>&1
rig_out "report status=$?"

awk -v ap_a="$ap_a" -v ap_b="$ap_b" -v ssid="$ssid" -v second_channel="$second_channel" '
    function result(ok, what) {
        print "RIG roam " (ok ? "PASS " : "FAIL ") what
        if (!ok) failed = 1
    }
    function channel_of(freq) {
        if (freq == 2484) return 14
        if (freq >= 2412 && freq <= 2472) return (freq - 2407) / 5
        if (freq >= 5000 && freq < 5925) return (freq - 5000) / 5
        return -1
    }
    function band_of(freq) { return freq < 3000 ? "2.4" : "5" }
    # Epoch-free seconds of a "YYYY-MM-DDTHH:MM:SS" within one day, for the neighbours.
    function secs(t) { return substr(t, 12, 2) * 3600 + substr(t, 15, 2) * 60 + substr(t, 18, 2) }
    # What iw said in second `s` (by its seconds count): each value of `k` as " v1 v2 ...".
    function add(s, k, v) { iw[secs(s), k] = iw[secs(s), k] " " v; seen[secs(s)] = 1 }
    # The values of `k` in seconds t-1 .. t+1, into `out`; how many. Zero unless every iw link
    # of those seconds named `bssid` (so that a roam in between leaves them out).
    function window(t, k, bssid, out,    d, n, m, vals, i, b) {
        n = 0
        for (d = -1; d <= 1; d++) {
            if (!((t + d) in seen)) continue
            m = split(iw[t + d, "bssid"], b, " ")
            for (i = 1; i <= m; i++) if (b[i] != bssid) return 0
            m = split(iw[t + d, k], vals, " ")
            for (i = 1; i <= m; i++) out[++n] = vals[i]
        }
        return n
    }
    FNR == 1 { file++ }
    # iw.txt: a snapshot that ended in another second counts for both.
    file == 1 && /^@ end / {
        # Each snapshot as a whole too, with the seconds it began and ended in.
        nsnap++; snap_start[nsnap] = secs(ts); snap_end[nsnap] = secs($3); snap_bssid[nsnap] = cur["bssid"]
        for (k in cur) snap_val[nsnap, k] = cur[k]
        if ($3 != ts) for (k in cur) add($3, k, cur[k])
        if (link_freq != "" && (link_freq in noise_of)) { add(ts, "noise", noise_of[link_freq]); if ($3 != ts) add($3, "noise", noise_of[link_freq]) }
        delete cur; delete noise_of; link_freq = ""; next
    }
    file == 1 && /^@ / { ts = $2; section = ""; dump_station = ""; next }
    file == 1 && /^# / { section = $2; next }
    file == 1 {
        if (section == "link" && /^Connected to/) { add(ts, "bssid", $3); cur["bssid"] = $3 }
        if (section == "link" && $1 == "freq:") link_freq = $2 + 0
        # A snapshot taken mid-roam can list the entry of the new access point while iw link still
        # names the old one: only the entry of the access point the link names counts.
        if (section == "dump" && $1 == "Station") dump_station = $2
        if (section == "dump" && dump_station == cur["bssid"]) {
            k = ""; v = ""
            if ($1 == "tx" && $2 == "packets:") { k = "tx_packets"; v = $3 }
            if ($1 == "tx" && $2 == "retries:") { k = "tx_retries"; v = $3 }
            if ($1 == "tx" && $2 == "failed:") { k = "tx_failed"; v = $3 }
            if ($1 == "beacon" && $2 == "loss:") { k = "beacon_loss"; v = $3 }
            if ($1 == "tx" && $2 == "bitrate:") { k = "tx_rate"; v = $3 }
            if ($1 == "rx" && $2 == "bitrate:") { k = "rx_rate"; v = $3 }
            if ($1 == "signal" && $2 == "avg:") { k = "signal_avg"; v = $3 }
            if ($1 == "beacon" && $2 == "signal" && $3 == "avg:") { k = "beacon"; v = $4 }
            if ($1 == "expected" && $2 == "throughput:") {
                # iw prints the value over 1024 as %u.%u of thousandths, unpadded.
                t = $3; sub(/Mbps$/, "", t); split(t, p, "."); k = "expected"; v = p[1] * 1000 + p[2]
            }
            if (k != "") { add(ts, k, v); cur[k] = v }
        }
        # Survey entries by frequency; the one of the link'"'"'s frequency is the one in use.
        if (section == "survey" && $1 == "frequency:") survey_freq = $2 + 0
        if (section == "survey" && $1 == "noise:") noise_of[survey_freq] = $2
        if (section == "info" && $1 == "channel")
            for (i = 1; i < NF; i++) if ($i == "width:") { add(ts, "width", $(i + 1)); cur["width"] = $(i + 1) }
        next
    }
    # roam.out
    file == 2 {
        if ($0 ~ /^airplot: roamed from /) { roams++; roam_line = $0; roam_at = lines }
        else if ($0 ~ /^\[[0-9]+\] /) { row_line[lines] = substr($1, 2, length($1) - 2) + 0 }
        lines++
        next
    }
    # roam.csv (the rig network name has no comma: split at every one)
    file == 3 && FNR == 1 { next }
    file == 3 {
        n = split($0, f, ",")
        rows++
        if (n != 28) { result(0, "readings row " FNR " has " n " fields (want 28): " $0); next }
        if (f[7] == "none") { gaps++; next }
        t = secs(substr(f[1], 1, 19)); sample = f[4] + 0; bssid = f[8]; freq = f[9] + 0
        if (bssid == ap_b && first_b == "") { first_b = sample; b_level = f[5]; b_freq = f[9] }
        if (bssid == ap_a) { last_a_level = f[5]; last_a_freq = f[9]; last_a = sample }
        if (bssid != ap_a && bssid != ap_b) bad_bssid = bad_bssid " " sample ":" bssid
        if (f[11] != ssid) bad_ssid = bad_ssid " " sample ":" f[11]
        if (f[12] != channel_of(freq) || f[13] != band_of(freq)) bad_channel = bad_channel " " sample ":" freq "/" f[12] "/" f[13]
        if (bssid == ap_b) b_channel = f[12]
        if (bssid == ap_a) a_channel = f[12]
        # At the roam itself iw and airplot may ask a moment apart: the BSSID iw gave in the same
        # second or in one either side will do.
        if (t in seen && index(iw[t - 1, "bssid"] " " iw[t, "bssid"] " " iw[t + 1, "bssid"] " ", " " bssid " ") == 0) bad_link = bad_link " " f[1] ":" bssid "/" iw[t, "bssid"]
        counts(t, bssid)
        near(t, bssid, "tx_rate", f[10], 0.05, 1)
        near(t, bssid, "rx_rate", f[17], 0.05, 1)
        near(t, bssid, "signal_avg", f[15], 0, 0)
        near(t, bssid, "beacon", f[16], 0, 0)
        near(t, bssid, "noise", f[23], 0, 0)
        near(t, bssid, "expected", f[18] == "" ? "" : f[18] * 1000, 51, 0)
        near(t, bssid, "width", f[14], 0, 0)
        if (f[24] == "") absent["busy_percent"]++
        else if (f[24] + 0 < 0 || f[24] + 0 > 100) bad_busy = bad_busy " " sample ":" f[24]
        next
    }
    # Within the movement of rate control and of the averages: a bitrate is one iw gave within a
    # second of the reading (give or take `slack`); an average or the expected throughput lies
    # between the lowest and the highest iw gave then. Rate control moves the bitrate and the
    # expected throughput several times a second and iw, five times a second under emulation,
    # misses some, more of them while the machine is loaded: one in four may be a figure iw
    # did not see. A made-up figure misses nearly every time.
    function near(t, bssid, k, mine, slack, any_of,    vals, n, i, lo, hi, ok) {
        if (mine == "") { absent[k]++; return }
        present[k]++
        n = window(t, k, bssid, vals)
        if (n == 0) return
        compared[k]++
        lo = hi = vals[1] + 0; ok = 0
        for (i = 1; i <= n; i++) {
            if (vals[i] + 0 < lo) lo = vals[i] + 0
            if (vals[i] + 0 > hi) hi = vals[i] + 0
            if (mine - vals[i] <= slack && vals[i] - mine <= slack) ok = 1
        }
        if (!any_of && mine + 0 >= lo && mine + 0 <= hi) ok = 1
        if (!ok) { mismatch[k] = mismatch[k] " " t ":" mine "/" lo ".." hi; misses[k]++ }
    }
    # The counts since the previous reading, added up from the first reading on an access
    # point, must follow the kernel'"'"'s totals: one starting total fits every reading. A
    # snapshot of iw that ended in a second before the reading'"'"'s was taken before the
    # reading (which asks the kernel within the second of its time stamp), so its total is at
    # most the starting total plus the counts so far; one that began in a second after it was
    # taken after, so its total is at least that. One in the same second may have been taken on
    # either side, and says nothing. (Under load iw takes a second or more for a snapshot.)
    function counts(t, bssid,    c, k, v, s, bound, used) {
        split("tx_packets tx_retries tx_failed beacon_loss", names, " ")
        for (c = 1; c <= 4; c++) {
            k = names[c]; v = f[18 + c]
            if (v == "") { absent[k]++; continue }
            present[k]++
            if (v + 0 < 0) bad_count = bad_count " " t ":" k "=" v
            if (bssid != sum_bssid[k]) { sum_bssid[k] = bssid; sum[k] = 0; from[k] = -1e18; to[k] = 1e18 }
            # The first count on an access point is its total since association.
            sum[k] += v
            used = 0
            for (s = 1; s <= nsnap; s++) {
                if (snap_bssid[s] != bssid || !((s, k) in snap_val)) continue
                bound = snap_val[s, k] - sum[k]
                if (snap_end[s] < t && snap_end[s] >= t - 3) {
                    used = 1
                    if (bound > from[k]) from[k] = bound
                } else if (snap_start[s] > t && snap_start[s] <= t + 3) {
                    used = 1
                    if (bound < to[k]) to[k] = bound
                }
            }
            if (used) compared[k]++
            if (from[k] > to[k] && !(k in count_bad)) count_bad[k] = "at " t ": " k " adds up to " sum[k] " on " bssid ", which iw'"'"'s totals before and after leave no starting total for (at least " from[k] ", at most " to[k] ")"
        }
    }
    # roam.report: the access points table after the blank line.
    file == 4 && $0 == "" { second = 1; next }
    file == 4 && second && $1 == "hall" { ap_rows++; roams_in[$2] = $NF; ap_channel[$2] = $4 }
    file == 4 && second && $1 == "place" { ap_header = $0 }
    END {
        want = "airplot: roamed from " ap_a " (" last_a_freq " MHz, " last_a_level " dBm) to " ap_b " (" b_freq " MHz, " b_level " dBm)"
        result(roams == 1, "roam line: " roams + 0 " (want one): " roam_line)
        result(roam_line == want, "roam line names the last reading on " ap_a " and the first on " ap_b ": want \"" want "\"")
        result(row_line[roam_at + 1] == first_b, "roam line just before row [" first_b "], the first on " ap_b " (next row [" row_line[roam_at + 1] "])")
        result(bad_bssid == "" && first_b != "" && last_a != "", "readings BSSIDs: " ap_a " up to sample " last_a ", " ap_b " from " first_b bad_bssid)
        result(bad_ssid == "", "readings SSID " ssid bad_ssid)
        result(bad_channel == "" && a_channel == 1 && b_channel == second_channel, "readings channel and band: " a_channel " then " b_channel bad_channel)
        result(bad_link == "", "readings BSSID as iw link said within a second" bad_link)
        for (k in count_bad) bad_count = bad_count " " count_bad[k]
        result(bad_count == "", "counts since the previous reading add up to iw station dump totals (compared: packets " compared["tx_packets"] + 0 ", retries " compared["tx_retries"] + 0 ", failed " compared["tx_failed"] + 0 ", beacon loss " compared["beacon_loss"] + 0 ")" bad_count)
        result(bad_busy == "", "busy share within 0..100%" bad_busy)
        split("tx_rate rx_rate signal_avg beacon noise expected width", ks, " ")
        for (i = 1; i <= 7; i++) {
            k = ks[i]
            allowed = k ~ /_rate$/ || k == "expected" ? int(compared[k] / 4) : 0
            result(misses[k] + 0 <= allowed, k " as iw said within a second (" compared[k] + 0 " compared, " misses[k] + 0 " not seen by iw)" mismatch[k])
        }
        for (k in absent) print "RIG roam absent " k " in " absent[k] " of " rows - gaps " readings"
        for (k in present) print "RIG roam present " k " in " present[k] " readings"
        result(ap_header ~ /^place +bssid +ssid +channel +readings +share +median_dbm +median_tx_mbps +retries +roams_in$/, "report access point header: " ap_header)
        result(ap_rows == 2 && roams_in[ap_b] == 1 && roams_in[ap_a] == 0, "report access points of hall: " ap_rows + 0 " rows, roams into " ap_b ": " roams_in[ap_b] ", into " ap_a ": " roams_in[ap_a])
        result(ap_channel[ap_a] == 1 && ap_channel[ap_b] == second_channel, "report channels " ap_channel[ap_a] " and " ap_channel[ap_b])
        exit failed
    }
' iw.txt roam.out roam.csv roam.report >checks.txt
checked=$?
cat checks.txt >&3
for file in roam.out roam.csv roam.report iw.txt checks.txt; do
    rig_save "$file" "$file"
done
[ "$status" -eq 0 ] && [ "$checked" -eq 0 ]
