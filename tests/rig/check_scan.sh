# SPDX-License-Identifier: MIT
# The scan case's check, sourced by check.sh: airplot --scan's table, channel summary, advice
# and cached-results line against iw's scan dump taken right after it in the same run, as root
# and without the capability; the scan file and the report of the survey place.

# iw's scan dump as one line per BSS: bssid freq signal(dBm, rounded) ssid associated security.
scan_iw_networks() {
    awk '
        function flush(   security, s, rounded) {
            if (bssid == "") return
            security = rsn ? (sae ? "WPA3" : "WPA2") : wpa ? "WPA" : privacy ? "WEP" : "open"
            s = signal + 0
            rounded = s < 0 ? -int(-s + 0.5) : int(s + 0.5)
            print bssid, freq + 0, rounded, (ssid == "" ? "(hidden)" : ssid), associated, security
            bssid = ""
        }
        /^BSS / { flush(); bssid = substr($2, 1, 17); associated = ($0 ~ /-- associated/) ? "yes" : "no"
                  freq = signal = ssid = ""; rsn = sae = wpa = privacy = 0; section = ""; next }
        $1 == "freq:" { freq = $2 }
        $1 == "signal:" { signal = $2 }
        $1 == "SSID:" { ssid = $2 }
        $1 == "capability:" && /Privacy/ { privacy = 1 }
        $1 == "RSN:" { rsn = 1; section = "rsn" }
        $1 == "WPA:" { wpa = 1; section = "wpa" }
        section == "rsn" && /Authentication suites:/ && /SAE/ { sae = 1 }
        END { flush() }
    ' "$1"
}

# airplot's table as the same lines, in its order: bssid freq signal ssid associated security.
scan_airplot_networks() {
    awk '
        NR == 1 { next }
        /^band  channel/ { exit }
        { associated = "no"; i = 1
          if ($1 == "*") { associated = "yes"; i = 2 }
          print $(i + 1), $(i + 2), $(i + 6), $i, associated, $(i + 8) }
    ' "$1"
}

# What airplot must say of the networks iw listed: the summary lines, then the advice line.
scan_expected_summary() {
    awk '
        function channel(f) { return f == 2484 ? 14 : f < 2484 ? (f - 2407) / 5 : (f - 5000) / 5 }
        function band(f) { return f <= 2484 ? "2.4" : "5" }
        function abs(v) { return v < 0 ? -v : v }
        {
            n++; f[n] = $2; ch[n] = channel($2); bd[n] = band($2); sig[n] = $3; ssid[n] = $4
            assoc[n] = $5
            if ($5 == "yes") own[$4] = 1
            key = bd[n] " " ch[n]
            if (!(key in count)) { keys[++k] = key; strongest[key] = $3 }
            count[key]++
            if ($3 > strongest[key]) strongest[key] = $3
        }
        END {
            # Summary rows sorted by band, then channel.
            for (i = 1; i <= k; i++) for (j = i + 1; j <= k; j++) {
                split(keys[i], a, " "); split(keys[j], b, " ")
                if (a[1] > b[1] || (a[1] == b[1] && a[2] + 0 > b[2] + 0)) { t = keys[i]; keys[i] = keys[j]; keys[j] = t }
            }
            print "band  channel  networks  strongest  overlap"
            for (i = 1; i <= k; i++) {
                split(keys[i], a, " "); overlap = 0
                for (m = 1; m <= n; m++)
                    if (bd[m] == "2.4" && a[1] == "2.4" && ch[m] != a[2] && abs(ch[m] - a[2]) < 5) overlap++
                printf "%-4s %8d %9d %10s %8s\n", a[1], a[2], count[keys[i]], strongest[keys[i]] " dBm", a[1] == "2.4" ? overlap : "-"
            }
            # The 2.4 GHz advice: the foreign networks heard above -82 dBm on each of 1, 6
            # and 11 or within 4 channels of it, each counting one (the rig sends no BSS
            # Load); the fewest win, then the fewest on overlapping channels, then the lower.
            best = ""
            split("1 6 11", candidates, " ")
            for (c = 1; c <= 3; c++) {
                nets = 0; over = 0
                for (m = 1; m <= n; m++) {
                    if (bd[m] != "2.4" || assoc[m] == "yes" || (ssid[m] in own)) continue
                    if (sig[m] <= -82 || abs(ch[m] - candidates[c]) > 4) continue
                    nets++
                    if (ch[m] != candidates[c]) over++
                }
                if (best == "" || nets < best_nets || (nets == best_nets && over < best_over)) {
                    best = candidates[c]; best_nets = nets; best_over = over
                }
            }
            reason = "free"
            if (best_nets > 0)
                reason = best_nets " network" (best_nets == 1 ? "" : "s") " above -82 dBm, " \
                    (best_over == 0 ? "none on overlapping channels" : best_over == 1 ? "1 on an overlapping channel" : best_over " on overlapping channels")
            for (m = 1; m <= n; m++) if (bd[m] == "5") five++
            print "advice: 2.4 GHz: channel " best " (" reason "); 5 GHz: " (five ? "?" : "channels 36-48 (free)")
        }
    '
}

# One run of --scan (root or user) against the iw dump that followed it.
scan_check_run() {
    local dir="$1" run="$2" expect_cached="$3" got want
    scan_airplot_networks "$dir/$run.out" >"$dir/$run.table"
    scan_iw_networks "$dir/iw-$run.txt" >"$dir/$run.iw"
    if [ ! -s "$dir/$run.iw" ]; then
        report FAIL scan "$run: iw's scan dump lists nothing: $(head -n 2 "$dir/iw-$run.txt")"
        return
    fi
    if [ "$(sort "$dir/$run.table")" = "$(sort "$dir/$run.iw")" ]; then
        report PASS scan "$run: $(wc -l <"$dir/$run.iw") networks, each with iw's BSSID, frequency, signal, SSID, association and security"
    else
        report FAIL scan "$run: the table differs from iw's scan dump: airplot [$(sort "$dir/$run.table" | tr '\n' ';')] iw [$(sort "$dir/$run.iw" | tr '\n' ';')]"
    fi
    if awk 'NR > 1 && $3 > last { bad = 1 } { last = $3 } END { exit bad }' "$dir/$run.table"; then
        report PASS scan "$run: strongest first"
    else
        report FAIL scan "$run: not sorted by signal: $(awk '{ print $3 }' "$dir/$run.table" | tr '\n' ' ')"
    fi
    want="$(scan_expected_summary <"$dir/$run.iw")"
    got="$(awk '/^band  channel/ { on = 1 } on && !/^scan: / { print } /^advice: / { exit }' "$dir/$run.out")"
    if [ "$got" = "$want" ]; then
        report PASS scan "$run: summary and advice as iw's networks give them: $(echo "$got" | tail -n 1)"
    else
        report FAIL scan "$run: summary or advice differ; airplot said [$got], from iw's networks [$want]"
    fi
    if [ "$expect_cached" = yes ]; then
        if grep -Eq '^scan: cached results from [0-9]+ s ago \(a fresh scan needs CAP_NET_ADMIN\)$' "$dir/$run.out"; then
            report PASS scan "$run: $(grep '^scan: cached' "$dir/$run.out")"
        else
            report FAIL scan "$run: no cached-results line without the capability"
        fi
    elif grep -q '^scan: ' "$dir/$run.out"; then
        report FAIL scan "$run: as root the scan was not fresh: $(grep '^scan: ' "$dir/$run.out")"
    else
        report PASS scan "$run: a fresh (triggered) scan, no cached-results line"
    fi
}

check_scan() {
    local dir="$files/scan" status run home
    case_ran scan || return
    for run in noif:1 root:0 user:0 survey:0 report:0; do
        status="$(awk -v r="${run%%:*}" '$2 == "scan" && $3 == "run" && $4 == r { sub(/status=/, "", $5); print $5 }' "$lines")"
        if [ "$status" = "${run##*:}" ]; then
            report PASS scan "${run%%:*}: exit status $status"
        else
            report FAIL scan "${run%%:*}: exit status ${status:-none}, want ${run##*:}"
        fi
    done
    if [ "$(cat "$dir/noif.out")" = "airplot: no WiFi interface found (nl80211 lists no station interface to scan)" ]; then
        report PASS scan "noif: the no-interface message"
    else
        report FAIL scan "noif: said [$(cat "$dir/noif.out")]"
    fi
    scan_check_run "$dir" root no
    scan_check_active
    scan_check_run "$dir" user yes
    home="$(awk '$2 == "scan" && $3 == "setup" { for (i = 4; i <= NF; i++) if ($i ~ /^home=/) print substr($i, 6) }' "$lines")"
    if awk -F, -v home="$home" '
        NR == 1 { ok = $0 == "timestamp,place,bssid,ssid,freq_mhz,channel,band_ghz,signal_dbm,security,associated"; next }
        $2 != "hall" { ok = 0 } $3 == home && $10 == "yes" { own++ } $4 == "rig-near" && $6 == 1 && $9 == "WPA2" { near++ }
        END { exit !(ok && own == 1 && near == 1 && NR >= 4) }' "$dir/survey.csv.scan.csv"; then
        report PASS scan "survey: the scan file holds the place's networks, the own one associated"
    else
        report FAIL scan "survey: scan file [$(tr '\n' ';' <"$dir/survey.csv.scan.csv")]"
    fi
    if grep -Eq '^hall +1 \(2\.4\) +rig-near -6[0-9] dBm(,|$)' "$dir/report.out"; then
        report PASS scan "report: $(grep '^hall .*rig-near' "$dir/report.out")"
    else
        report FAIL scan "report: no foreign network on the connected channel: [$(tr '\n' ';' <"$dir/report.out")]"
    fi
}

# The triggered scan is active (its radio sent probe requests, which the medium counted) and
# ended within its bound of 10 s, the program's start and end included.
scan_check_active() {
    local seconds probes
    seconds="$(awk '$2 == "scan" && $3 == "active" { for (i = 4; i <= NF; i++) if ($i ~ /^seconds=/) print substr($i, 9) }' "$lines")"
    probes="$(awk '$2 == "scan" && $3 == "active" { for (i = 4; i <= NF; i++) if ($i ~ /^probes=/) print substr($i, 8) }' "$lines")"
    if [ "${probes:-0}" -gt 0 ] && awk -v s="${seconds:-99}" 'BEGIN { exit !(s <= 10) }'; then
        report PASS scan "root: an active scan, $probes probe requests sent, done in $seconds s"
    else
        report FAIL scan "root: probe requests ${probes:-none}, ${seconds:-?} s (want some, within 10 s)"
    fi
}
