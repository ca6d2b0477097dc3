# SPDX-License-Identifier: MIT
# A dead spot: airplot runs in console mode with --readings (default source) while the medium
# cuts the link between the station and its access point both ways; once the station has
# lost the association it stays without one for about 5 s, then the link is back and
# wpa_supplicant associates again. The host checks the disappeared line, the gap rows and the
# "back after N missed reading(s)" line against each other (check.sh).
rig_ap 0 rig-dead 6 || exit 1
rig_sta 1 rig-dead || exit 1
sta=$(rig_iface 1)
rig_signal 1 0 -60
rig_signal 0 1 -60
sleep 1
airplot --console --place deadspot --readings deadspot.csv >deadspot.out 2>&1 &
run=$!
sleep 4
rig_out "drop at=$(date -u +%H:%M:%S)"
rig_drop 1 0 on
rig_drop 0 1 on
if rig_wait_unlinked "$sta" 20; then
    rig_out "unlinked at=$(date -u +%H:%M:%S)"
else
    rig_out "error the station kept its association without the link"
fi
sleep 5
rig_drop 1 0 off
rig_drop 0 1 off
rig_out "restored at=$(date -u +%H:%M:%S)"
rig_reconnect "$sta"
if rig_wait_link "$sta" 30; then
    rig_out "linked at=$(date -u +%H:%M:%S)"
else
    rig_out "error the station did not associate again"
fi
sleep 4
kill -INT $run
wait $run
rig_out "airplot status=$?"
rig_save deadspot.out deadspot.out
rig_save deadspot.csv deadspot.csv
