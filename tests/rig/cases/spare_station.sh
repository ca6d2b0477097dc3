# SPDX-License-Identifier: MIT
# Not in the default list (tests/README.md): a second station interface, up but not associated,
# next to the associated one (a laptop with a USB stick besides its card). nl80211 lists the
# spare one first; AIRPLOT_SOURCE=nl80211 with no interface named should still read the
# associated one.
rig_ap 0 rig-spare 6 || exit 1
rig_sta 1 rig-spare || exit 1
spare=$(rig_iface 3)
ip link set "$spare" up
rig_signal 1 0 -52
sleep 1
iw dev >iw-dev.txt
AIRPLOT_SOURCE=nl80211 airplot --console --duration 3 --readings nl80211.csv >nl80211.out 2>&1
rig_save iw-dev.txt iw-dev.txt
rig_save nl80211.out nl80211.out
rig_save nl80211.csv nl80211.csv
