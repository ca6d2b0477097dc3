# SPDX-License-Identifier: MIT
# The default source (AIRPLOT_SOURCE unset, empty or "auto") fills the readings file's BSSID,
# frequency and bitrate from nl80211 while level and link come from /proc/net/wireless; iw's
# answers of the same seconds are taken alongside (check.sh compares them).
rig_ap 0 rig-default 6 || exit 1
rig_sta 1 rig-default || exit 1
sta=$(rig_iface 1)
rig_signal 1 0 -58
sleep 1
(unset AIRPLOT_SOURCE; exec airplot --console --duration 3 --place unset \
    --readings default.csv >unset.out 2>&1) &
unset_run=$!
AIRPLOT_SOURCE= airplot --console --duration 3 --place empty --readings default.csv \
    >empty.out 2>&1 &
empty_run=$!
AIRPLOT_SOURCE=auto airplot --console --duration 3 --place auto --readings default.csv \
    >auto.out 2>&1 &
auto_run=$!
i=0
while [ $i -lt 10 ]; do
    rig_snapshot "$sta" iw.txt
    sleep 0.3
    i=$((i + 1))
done
wait $unset_run $empty_run $auto_run
for file in default.csv unset.out empty.out auto.out iw.txt; do rig_save "$file" "$file"; done
