#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The radio rig's host-side check: splits the guest's results (OUT/results.txt) into
# OUT/files/<case>/<name> and checks what each case recorded: airplot's rows, readings files
# and reports against iw's answers of the same second and against each other. Prints one
# "PASS" or "FAIL" line per check, the sweep's table (also in OUT/sweep-table.txt) and a
# summary; exit status 1 when anything failed.
#   tests/rig/check.sh OUT "CASE..."
set -uo pipefail
out="$1"
cases="$2"
files="$out/files"
rm -rf "$files"
mkdir -p "$files"
tr -d '\r' <"$out/results.txt" | awk -v files="$files" '
    /^RIG-FILE / { name = files "/" $2; dir = name; sub(/\/[^\/]*$/, "", dir)
                   system("mkdir -p \"" dir "\""); printf "" > name; next }
    /^RIG-END/ { close(name); name = ""; next }
    name != "" && /^\| / { print substr($0, 3) >> name; next }
    name != "" && /^\|$/ { print "" >> name; next }
    /^RIG / { print > (files "/results.lines") }
'
lines="$files/results.lines"
touch "$lines"
failures=0
passes=0
report() {  # report PASS|FAIL CASE TEXT
    echo "$1 $2: $3"
    if [ "$1" = PASS ]; then passes=$((passes + 1)); else failures=$((failures + 1)); fi
}
# Collects the PASS/FAIL lines an awk check printed ("PASS case what: detail").
take() {
    local line
    while IFS= read -r line; do
        case "$line" in
            PASS\ *) echo "$line"; passes=$((passes + 1)) ;;
            FAIL\ *) echo "$line"; failures=$((failures + 1)) ;;
            *) echo "$line" ;;
        esac
    done
}

# iw.txt snapshots as one line each: second, link BSSID, freq, signal, tx bitrate, station
# dump signal, dump tx bitrate, /proc/net/wireless link and level ("-" where missing). A
# snapshot that began in one second and ended in the next counts for both.
snapshots() {
    awk '
        function reset() { bssid = freq = lsig = lrate = dsig = drate = plink = plevel = "-" }
        /^@ end / { print ts, bssid, freq, lsig, lrate, dsig, drate, plink, plevel
                    if ($3 != ts) print $3, bssid, freq, lsig, lrate, dsig, drate, plink, plevel
                    sec = ""; next }
        /^@ / { ts = $2; reset(); sec = ""; next }
        /^# link/ { sec = "link"; next }
        /^# dump/ { sec = "dump"; next }
        /^# wireless/ { sec = "wl"; next }
        sec == "link" && /^Connected to/ { bssid = $3 }
        sec == "link" && $1 == "freq:" { freq = $2 }
        sec == "link" && $1 == "signal:" { lsig = $2 }
        sec == "link" && $1 == "tx" && $2 == "bitrate:" { lrate = $3 }
        sec == "dump" && $1 == "signal:" { dsig = $2 }
        sec == "dump" && $1 == "tx" && $2 == "bitrate:" { drate = $3 }
        sec == "wl" && $1 ~ /:$/ { plink = $3; plevel = $4 }
    ' "$1"
}

# Common awk functions: the quality word and link percentage airplot derives, number checks.
awk_lib='
    function word(level) {
        if (level >= -50) return "excellent"
        if (level >= -60) return "good"
        if (level >= -70) return "fair"
        return "weak"
    }
    function clamp_link(dbm) { if (dbm < -110) dbm = -110; if (dbm > -40) dbm = -40; return dbm + 110 }
    function percent(link,    v) { v = int(link * 100 / 70); return v > 100 ? 100 : v }
    function num(text) { sub(/\.$/, "", text); return text + 0 }
    function same_rate(a, b) { return a != "" && a != "-" && b != "" && b != "-" && a + 0 == b + 0 }
    # Seconds of one day and month, which a rig run never leaves for more than a second.
    function second_number(t) {
        return substr(t, 9, 2) * 86400 + substr(t, 12, 2) * 3600 + substr(t, 15, 2) * 60 + substr(t, 18, 2)
    }
    # Remembers the bitrates of a snapshot line (iw link and the station dump) by second.
    function note_rates(line,    t) { split(line, t, " "); rates[second_number(t[1])] = rates[second_number(t[1])] " " t[5] " " t[7] }
    # Rate control moves the bitrate at any moment, and under load airplot and iw may read it
    # a second apart: a figure iw gave in that second or the one either side will do.
    function rate_near(second, rate,    n, k, i, c, list) {
        n = second_number(second)
        for (k = n - 1; k <= n + 1; k++) {
            c = split(rates[k], list, " ")
            for (i = 1; i <= c; i++) if (same_rate(list[i], rate)) return 1
        }
        return 0
    }
'

case_ran() {  # case_ran CASE: the case began, ended with status 0, and its files came back
    if ! grep -q "^RIG $1 begin" "$lines"; then
        report FAIL "$1" "the case did not run (the guest stopped before it)"
        return 1
    fi
    local status
    status="$(awk -v c="$1" '$2 == c && $3 == "end" { sub(/status=/, "", $4); print $4 }' "$lines")"
    if [ "$status" != 0 ]; then
        report FAIL "$1" "the case's script ended with status ${status:-none} (see $out/console.log and $files/$1/)"
        return 1
    fi
    return 0
}

check_sweep() {
    local dir="$files/sweep" ap
    case_ran sweep || return
    ap="$(awk '$2 == "sweep" && $3 == "setup" { for (i = 4; i <= NF; i++) if ($i ~ /^ap=/) print substr($i, 4) }' "$lines")"
    snapshots "$dir/iw.txt" >"$dir/snapshots"
    local points
    points="$(awk '$2 == "sweep" && $3 == "setup" { for (i = 4; i <= NF; i++) if ($i ~ /^points=/) print substr($i, 8) }' "$lines" | tr , ' ')"
    : >"$dir/rows"
    for source in table nl80211 default; do
        awk -F, -v source="$source" 'NR > 1 { print source, $0 }' "$dir/$source.csv" >>"$dir/rows" 2>/dev/null
    done
    awk -v ap="$ap" -v points="$points" -v table="$out/sweep-table.txt" "$awk_lib"'
        FNR == 1 { file++ }
        file == 1 { n = snaps[$1]++; snap[$1, n] = $0; note_rates($0); next }
        {
            # source, then the CSV fields: timestamp place interface sample level link quality
            # bssid freq bitrate
            split($0, head, " "); source = head[1]; rest = substr($0, length(source) + 2)
            nf = split(rest, f, ","); second = substr(f[1], 1, 19); point = substr(f[2], 2) + 0
            key = source SUBSEP point
            rows[key]++
            if (!(key in verdict)) verdict[key] = ""
            # A loaded machine can leave a second without a snapshot of iw; a reading of such a
            # second is not compared, as long as another of the same point is.
            if (!(second in snaps)) { unsnapped[key]++; unsnapped_second[key] = second; next }
            compared[key]++
            # What iw said in that second (the medium and the kernel): the same for all.
            split(snap[second, 0], s, " ")
            rig_ok = 1
            for (i = 0; i < snaps[second]; i++) {
                split(snap[second, i], t, " ")
                if (t[4] + 0 != point || t[6] + 0 != point || t[2] != ap || t[3] != 2437) rig_ok = 0
            }
            any_rate = rate_near(second, f[10])
            want_proc = point >= 0 ? point - 256 : point
            if (!rig_ok && !(point in rigbad)) rigbad[point] = "iw in " second " said signal " s[4] " dBm (dump " s[6] "), BSSID " s[2] ", freq " s[3] "; the medium set " point " dBm from " ap
            if (num(s[9]) != want_proc && !(point in kernelbad)) kernelbad[point] = "/proc/net/wireless printed level " s[9] ", expected " want_proc "."
            level = f[5]; link = f[6]; quality = f[7]; bssid = f[8]; freq = f[9]; rate = f[10]
            problem = ""
            if (level == "" || level + 0 != point) {
                problem = "level " level " dBm, iw said " s[4] " dBm"
                if (source != "nl80211" && point >= 0 && level + 0 == point - 256) problem = problem " (the wrapped table level read as it stands)"
            } else if (link + 0 != percent(clamp_link(point)) || link + 0 != percent(num(s[8]))) {
                problem = "link " link "%, expected " percent(clamp_link(point)) "% (/proc link " s[8] ")"
            } else if (quality != word(point)) {
                problem = "quality " quality ", expected " word(point)
            } else if (source == "table") {
                if (bssid != "" || freq != "" || rate != "") problem = "the table source filled BSSID/freq/bitrate: " bssid "/" freq "/" rate
            } else {
                fix = source == "default" ? " (the default source without the nl80211 details)" : ""
                if (bssid != s[2]) problem = "BSSID \"" bssid "\", iw link said " s[2] fix
                else if (freq + 0 != s[3] + 0 || freq == "") problem = "freq \"" freq "\", iw link said " s[3] fix
                else if (!any_rate) problem = "bitrate \"" rate "\", iw link said " s[5] " and the station dump " s[7] " in that second" fix
            }
            if (problem != "" && verdict[key] == "") verdict[key] = second ": " problem
            # The middle reading of each point and source goes into the table.
            if (f[4] == 1 || !((key, "t") in cell)) {
                cell[key, "t"] = level "/" link "%" (source == "table" ? "" : " " (bssid == "" ? "-" : bssid) " " (freq == "" ? "-" : freq) " " (rate == "" ? "-" : rate))
                iwcell[point] = s[4] " " s[2] " " s[3] " " s[5] " | " s[6] " " s[7]
                proccell[point] = s[9] "/" s[8]
            }
        }
        END {
            n = split(points, p, " ")
            printf "%6s | %-12s | %-10s | %-34s | %-34s | %s\n", "dBm", "/proc lvl/lnk", "table", "nl80211 lvl/link bssid freq rate", "default lvl/link bssid freq rate", "iw link: signal bssid freq rate | dump: signal rate" > table
            for (i = 1; i <= n; i++) {
                pt = p[i] + 0
                printf "%6d | %-12s | %-10s | %-34s | %-34s | %s\n", pt, proccell[pt], cell["table", pt, "t"], cell["nl80211", pt, "t"], cell["default", pt, "t"], iwcell[pt] > table
                if (pt in rigbad) print "FAIL sweep rig " pt " dBm: " rigbad[pt]
                else print "PASS sweep rig " pt " dBm: iw link and station dump said " pt " dBm from " ap
                if (pt in kernelbad) print "FAIL sweep kernel " pt " dBm: " kernelbad[pt]
                split("table nl80211 default", src, " ")
                for (j = 1; j <= 3; j++) {
                    key = src[j] SUBSEP pt
                    if (rows[key] < 2) print "FAIL sweep " src[j] " " pt " dBm: " rows[key] + 0 " readings (want 3)"
                    else if (compared[key] + 0 == 0) print "FAIL sweep " src[j] " " pt " dBm: no iw snapshot in the second of any reading (last " unsnapped_second[key] ")"
                    else if (verdict[key] != "") print "FAIL sweep " src[j] " " pt " dBm: " verdict[key]
                    else print "PASS sweep " src[j] " " pt " dBm: " compared[key] " of " rows[key] " readings match iw field by field" (unsnapped[key] ? " (" unsnapped[key] " in a second without a snapshot)" : "")
                }
            }
        }
    ' "$dir/snapshots" "$dir/rows" >"$out/.check"; take <"$out/.check"
    echo "sweep table (the middle reading of each point; iw of the same second):"
    sed 's/^/    /' "$out/sweep-table.txt"
}

check_deadspot() {
    local dir="$files/deadspot"
    case_ran deadspot || return
    grep -q '^RIG deadspot error' "$lines" && report FAIL deadspot "$(grep '^RIG deadspot error' "$lines" | head -n 1 | cut -d' ' -f3-)"
    awk -v times="$(awk '$2 == "deadspot" && $4 ~ /^at=/ { printf "%s%s=%s", sep, $3, substr($4, 4); sep = "," }' "$lines")" '
        FNR == 1 { file++ }
        file == 1 {
            if ($0 ~ /^airplot: WiFi interface disappeared$/) { gone++; gone_after = rows_seen }
            else if ($0 ~ /^airplot: WiFi interface .* back after [0-9]+ missed reading\(s\)$/) {
                back++; back_iface = $4; back_count = $7; back_after = rows_seen
            } else if ($0 ~ /^\[[0-9]+\] /) {
                rows_seen++; number = substr($1, 2, length($1) - 2) + 0; console[rows_seen] = number
                if (back && !first_back_row) first_back_row = number
            } else other = other " [" $0 "]"
            next
        }
        FNR > 1 {
            split($0, f, ","); n++
            if (f[4] + 0 != n - 1) numbering = numbering " row " n " has sample " f[4]
            if (f[7] == "none") {
                gaps++
                if (f[5] != "" || f[6] != "") gapbad = "gap row " f[4] " has level \"" f[5] "\" link \"" f[6] "\""
                if (!in_gap) { blocks++; in_gap = 1; first_gap = f[4] + 0 }
            } else {
                data++; data_sample[data] = f[4] + 0
                if (in_gap) { in_gap = 0; after_gap = f[4] + 0 }
            }
        }
        END {
            print "deadspot: " times "; " data " readings, " gaps " gap rows; back line: " back_count
            if (gone != 1) print "FAIL deadspot disappeared line: " gone + 0 " times (want 1)"
            else if (gone_after < 1) print "FAIL deadspot disappeared line: before any reading"
            else print "PASS deadspot disappeared line: once, after " gone_after " readings"
            if (back != 1) print "FAIL deadspot back line: " back + 0 " times (want 1)"
            else if (back_iface != "wlan1") print "FAIL deadspot back line: names " back_iface
            else if (back_count + 0 != gaps) print "FAIL deadspot back line: says " back_count " missed, the readings file has " gaps " gap rows"
            else print "PASS deadspot back line: wlan1 back after " back_count " missed reading(s), as many as gap rows"
            if (blocks != 1) print "FAIL deadspot gap rows: " blocks + 0 " runs of gaps (want one)"
            else if (gapbad != "") print "FAIL deadspot gap rows: " gapbad
            else if (gaps < 3 || gaps > 12) print "FAIL deadspot gap rows: " gaps " (the station was off for about 5 s: want 3 to 12)"
            else print "PASS deadspot gap rows: " gaps " in one run, level and link empty, quality none"
            if (numbering != "") print "FAIL deadspot numbering:" numbering
            else if (rows_seen != data) print "FAIL deadspot console rows: " rows_seen ", readings file has " data " readings"
            else {
                bad = ""
                for (i = 1; i <= data; i++) if (console[i] != data_sample[i]) bad = bad " console row " i " is [" console[i] "], file sample " data_sample[i]
                if (bad != "") print "FAIL deadspot numbering:" bad
                else if (first_back_row != first_gap + gaps) print "FAIL deadspot numbering: first row after the gap is [" first_back_row "], want [" first_gap + gaps "]"
                else print "PASS deadspot numbering: rows skip the " gaps " missed seconds ([" first_gap - 1 "] then [" first_back_row "]), console and file agree"
            }
            if (other != "") print "FAIL deadspot output: unexpected lines" other
        }
    ' "$dir/deadspot.out" "$dir/deadspot.csv" >"$out/.check"; take <"$out/.check"
}

check_default_source() {
    local dir="$files/default_source"
    case_ran default_source || return
    snapshots "$dir/iw.txt" >"$dir/snapshots"
    awk "$awk_lib"'
        FNR == 1 { file++ }
        file == 1 { n = snaps[$1]++; snap[$1, n] = $0; note_rates($0); next }
        FNR > 1 {
            split($0, f, ","); second = substr(f[1], 1, 19); place = f[2]; rows[place]++
            if (!(place in verdict)) verdict[place] = ""
            if (!(second in snaps)) { unsnapped[place] = second; next }  # as in the sweep
            compared[place]++
            split(snap[second, 0], s, " ")
            any_rate = rate_near(second, f[10])
            problem = ""
            if (f[5] + 0 != s[4] + 0 || f[5] == "") problem = "level " f[5] ", iw said " s[4]
            else if (f[6] + 0 != percent(num(s[8]))) problem = "link " f[6] "%, /proc link " s[8]
            else if (f[8] != s[2]) problem = "BSSID \"" f[8] "\", iw link said " s[2] " (the default source without the nl80211 details)"
            else if (f[9] == "" || f[9] + 0 != s[3] + 0) problem = "freq \"" f[9] "\", iw link said " s[3] " (the default source without the nl80211 details)"
            else if (!any_rate) problem = "bitrate \"" f[10] "\", iw link said " s[5] " (the default source without the nl80211 details)"
            if (problem != "" && verdict[place] == "") verdict[place] = second ": " problem
        }
        END {
            split("unset empty auto", names, " ")
            for (i = 1; i <= 3; i++) {
                p = names[i]; label = "AIRPLOT_SOURCE " (p == "unset" ? "unset" : p == "empty" ? "empty" : "=auto")
                if (rows[p] < 2) print "FAIL default_source " label ": " rows[p] + 0 " readings (want 3)"
                else if (compared[p] + 0 == 0) print "FAIL default_source " label ": no iw snapshot in the second of any reading (last " unsnapped[p] ")"
                else if (verdict[p] != "") print "FAIL default_source " label ": " verdict[p]
                else print "PASS default_source " label ": level, link, BSSID, freq and bitrate as iw said"
            }
        }
    ' "$dir/snapshots" "$dir/default.csv" >"$out/.check"; take <"$out/.check"
}

check_no_interface() {
    local dir="$files/no_interface" scene source file want said
    case_ran no_interface || return
    for scene in ap-only idle-station; do
        for source in table nl80211 auto; do
            file="$dir/$scene-$source.out"
            # The first line; a timed console run ends with its closing line on standard error.
            said="$(head -n 1 "$file" 2>/dev/null)"
            case "$source" in
                table) want="airplot: no WiFi interface found (no rows in /proc/net/wireless)" ;;
                nl80211) want="airplot: no WiFi interface found (none associated, asked nl80211)" ;;
                auto) echo "no_interface $scene AIRPLOT_SOURCE=auto said: $said"; continue ;;
            esac
            if [ "$said" = "$want" ]; then
                report PASS no_interface "$scene AIRPLOT_SOURCE=$source: \"$want\""
            else
                report FAIL no_interface "$scene AIRPLOT_SOURCE=$source: said \"$said\", want \"$want\""
            fi
        done
    done
}

check_report() {
    local dir="$files/report" report name
    case_ran report || return
    for report in "$dir"/*.report; do
        [ -f "$report" ] || { report FAIL report "no report came back"; return; }
        name="$(basename "$report" .report)"
        awk -v name="$name" '
            FNR == 1 { file++ }
            file == 1 && FNR > 1 {
                split($0, f, ","); place = f[2]
                if (!(place in total)) order[++places] = place
                for (k = 1; k <= 2; k++) {
                    key = k == 1 ? place : "all"
                    total[key]++
                    if (f[7] == "none") { gaps[key]++; continue }
                    level = f[5] + 0; count[key]++; sum[key] += level; band[key, f[7]]++
                    if (!(key in min) || level < min[key]) min[key] = level
                    if (!(key in max) || level > max[key]) max[key] = level
                }
                truth[place] = place ~ /^p-?[0-9]+$/ ? substr(place, 2) + 0 : ""
                next
            }
            file == 2 && FNR == 1 { header = $0; next }
            # The table ends at the blank line; the ranking and the attention lines follow it,
            # then, after another blank line, the table of access points.
            file == 2 && $0 == "" { blank++; table_done = 1; next }
            file == 2 && blank > 1 { next }
            file == 2 && table_done && /^ranking \(best first\): / { ranking++; next }
            file == 2 && table_done && /^attention: / { attention++; next }
            file == 2 && table_done { after = after " [" $0 "]"; next }
            file == 2 { said[$1] = $0; seen++ }
            END {
                if (header !~ /^place +readings +gaps +min +avg +max +excellent +good +fair +weak +none$/) {
                    print "FAIL report " name ": header \"" header "\""; exit
                }
                order[++places] = "all"
                bad = ""
                for (i = 1; i <= places; i++) {
                    key = order[i]
                    want = sprintf("%s %d %d %d %.1f %d", key, count[key], gaps[key], min[key], sum[key] / count[key], max[key])
                    split("excellent good fair weak", bands, " ")
                    for (b = 1; b <= 4; b++) want = want sprintf(" %d%%", int(100 * band[key, bands[b]] / total[key] + 0.5))
                    want = want sprintf(" %d%%", int(100 * gaps[key] / total[key] + 0.5))
                    got = said[key]; gsub(/ +/, " ", got)
                    if (got != want) bad = bad " [" key ": \"" got "\", from the file \"" want "\"]"
                    if (key != "all" && truth[key] != "" && (min[key] != truth[key] || max[key] != truth[key]))
                        lie = lie " [" key ": min " min[key] " max " max[key] " for a " truth[key] " dBm signal" (truth[key] >= 0 ? ": the wrapped table level" : "") "]"
                }
                if (seen != places) bad = bad " [" seen " rows, want " places "]"
                if (ranking != 1 || attention < 1 || after != "")
                    bad = bad " [after the table: " ranking + 0 " ranking line(s), " attention + 0 " attention line(s)" after "]"
                if (bad != "") print "FAIL report " name ": rows differ from the readings file:" bad
                else print "PASS report " name ": " places - 1 " place(s) and all, as the readings file says"
                if (lie != "") print "FAIL report " name " levels:" lie
            }
        ' "$dir/$name.csv" "$report" >"$out/.check"; take <"$out/.check"
    done
}

check_spare_station() {
    local dir="$files/spare_station" rows
    case_ran spare_station || return
    rows="$(awk -F, 'NR > 1 && $3 == "wlan1" && $5 == -52' "$dir/nl80211.csv" 2>/dev/null | wc -l)"
    if [ "$rows" -ge 2 ]; then
        report PASS spare_station "AIRPLOT_SOURCE=nl80211 read wlan1 at -52 dBm past the idle wlan3 ($rows readings)"
    else
        report FAIL spare_station "AIRPLOT_SOURCE=nl80211 with an idle station interface listed first said: $(head -n 1 "$dir/nl80211.out")"
    fi
}

# A case that checks itself in the guest: each finding is a "RIG <case> PASS|FAIL ..." line,
# and "RIG <case> absent ..." names a detail the kernel never reported.
check_in_guest() {
    local name="$1"
    grep -q "^RIG $name begin" "$lines" || { case_ran "$name"; return; }
    # A script that ended badly is a failure of its own (findings or not).
    case_ran "$name" && report PASS "$name" "the case's script ended with status 0"
    awk -v name="$name" '$2 == name && ($3 == "PASS" || $3 == "FAIL" || $3 == "absent") {
             word = $3; $1 = $2 = $3 = ""; sub(/^ +/, "")
             print (word == "absent" ? name ": absent " : word " " name ": ") $0
         }' "$lines" >"$out/.check"
    take <"$out/.check"
    grep -q "^RIG $name PASS" "$lines" ||
        report FAIL "$name" "no finding came back (see $out/console.log and $files/$name/)"
}

check_roam() { check_in_guest roam; }
check_five_ghz() { check_in_guest five_ghz; }
check_ping() { check_in_guest ping; }

. "$(dirname "${BASH_SOURCE[0]}")/check_scan.sh"

echo "rig: results in $out (files/ holds what the guest sent back, console.log its console)"
if ! grep -q '^RIG rig done' "$lines"; then
    report FAIL rig "the guest did not finish its cases (see $out/console.log)"
fi
grep '^RIG rig error' "$lines" | while read -r line; do echo "$line"; done
grep -q '^RIG rig error' "$lines" && report FAIL rig "$(grep '^RIG rig error' "$lines" | head -n 1)"
for case in $cases; do
    if declare -F "check_$case" >/dev/null; then
        "check_$case"
    else
        case_ran "$case" && report PASS "$case" "ran"
    fi
done
echo "rig: $passes passed, $failures failed"
[ "$failures" -eq 0 ]
