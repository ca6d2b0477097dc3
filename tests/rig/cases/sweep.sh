# SPDX-License-Identifier: MIT
# A sweep of signals: at each point the medium gives the station that signal from its access
# point; three airplot runs read it at the same time, one per source (the wireless table,
# nl80211, and the default with AIRPLOT_SOURCE unset), while iw's link and station dump and
# /proc/net/wireless are taken several times a second. The host compares each reading with
# the iw answers of the same second (check.sh).
points="${RIG_SWEEP:--30 -55 -67 -75 -90 -110 -120 0 5}"
rig_ap 0 rig-sweep 6 || exit 1
rig_sta 1 rig-sweep || exit 1
sta=$(rig_iface 1)
rig_out "setup ap=$(rig_addr 0) sta=$sta ssid=rig-sweep channel=6 points=$(echo $points | tr ' ' ,)"
for point in $points; do
    rig_signal 1 0 "$point"
    sleep 1
    AIRPLOT_SOURCE=table airplot --console --duration 3 --place "p$point" \
        --readings table.csv >>table.out 2>&1 &
    table=$!
    AIRPLOT_SOURCE=nl80211 airplot --console --duration 3 --place "p$point" \
        --readings nl80211.csv >>nl80211.out 2>&1 &
    nl80211=$!
    (unset AIRPLOT_SOURCE; exec airplot --console --duration 3 --place "p$point" \
        --readings default.csv >>default.out 2>&1) &
    default=$!
    i=0
    while [ $i -lt 8 ]; do
        rig_snapshot "$sta" iw.txt
        sleep 0.3
        i=$((i + 1))
    done
    wait $table $nl80211 $default
    rig_out "point $point done"
done
for file in table.csv nl80211.csv default.csv table.out nl80211.out default.out iw.txt; do
    rig_save "$file" "$file"
done
