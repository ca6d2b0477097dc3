# SPDX-License-Identifier: MIT
# The rig itself: an access point, a station associated with it, the medium's signal reaching
# the station and airplot reading it through both sources.
rig_ap 0 rig-smoke 6 || exit 1
rig_sta 1 rig-smoke || exit 1
sta=$(rig_iface 1)
rig_signal 1 0 -67
sleep 1
rig_snapshot "$sta" iw.txt
for source in table nl80211; do
    AIRPLOT_SOURCE=$source airplot --console --duration 2 --readings "$source.csv" >"$source.out" 2>&1
    rig_save "$source.out" "$source.out"
    rig_save "$source.csv" "$source.csv"
done
rig_snapshot "$sta" iw.txt
rig_save iw.txt iw.txt
rig_out "iface=$sta bssid=$(rig_addr 0)"
