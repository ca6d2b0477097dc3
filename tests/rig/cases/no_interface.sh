# SPDX-License-Identifier: MIT
# No associated station: airplot's message under each source, once with no station interface
# at all (only an access point's) and once with a station interface that is up but not
# associated.
rig_ap 0 rig-none 6 || exit 1
run_all() {
    for source in table nl80211 auto; do
        AIRPLOT_SOURCE=$source airplot --console --duration 2 >"$1-$source.out" 2>&1
        rig_out "run $1 source=$source status=$?"
        rig_save "$1-$source.out" "$1-$source.out"
    done
}
run_all ap-only
sta=$(rig_iface 1)
ip link set "$sta" up
run_all idle-station
