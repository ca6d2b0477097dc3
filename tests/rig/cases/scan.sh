# SPDX-License-Identifier: MIT
# Nearby networks: three access points around a station, each heard at its own signal; airplot
# --scan as root (a triggered scan) and without CAP_NET_ADMIN (the kernel's cached results),
# each followed at once by iw's scan dump for the check; the scan file of a survey place and
# the report of it; and the message without any station interface.
#
# The guest's kernel has no CCMP cipher to install keys with, so the two secured networks only
# say they are: an RSN element (CCMP; PSK, then SAE) added to their beacons and probe responses.
rsn_psk=30140100000fac040100000fac040100000fac020000
rsn_sae=30140100000fac040100000fac040100000fac080000
rig_ap 0 rig-home 1 || exit 1
rig_ap 2 rig-near 1 "vendor_elements=$rsn_psk" || exit 1
rig_ap 3 rig-far 8 "vendor_elements=$rsn_sae" || exit 1

# No station interface yet: only the access points' interfaces exist.
airplot --scan >noif.out 2>&1
rig_out "run noif status=$?"

sta=$(rig_iface 1)
rig_signal 1 0 -45
rig_signal 1 2 -62
rig_signal 1 3 -70
# The triggered scan before the station associates: an associated radio goes back to its own
# channel between the others, which takes the simulated radio past the scan's 10 s bound.
ip link set "$sta" up
probes=$(rig_probes 1)
started=$(cut -d' ' -f1 /proc/uptime)
airplot --scan >root.out 2>&1
rig_out "run root status=$?"
ended=$(cut -d' ' -f1 /proc/uptime)
rig_out "active root seconds=$(awk -v a="$started" -v b="$ended" 'BEGIN { printf "%.1f", b - a }') probes=$(($(rig_probes 1) - probes))"
iw dev "$sta" scan dump >iw-root.txt 2>&1

rig_sta 1 rig-home "bssid=$(rig_addr 0)" || exit 1
sleep 2
# Without the capability: an unprivileged user, whose processes have none.
grep -q '^nobody:' /etc/passwd || echo "nobody:x:65534:65534:nobody:/:/bin/sh" >>/etc/passwd
su -s /bin/sh nobody -c "airplot --scan" >user.out 2>&1
rig_out "run user status=$?"
iw dev "$sta" scan dump >iw-user.txt 2>&1

# A survey place with a scan: the readings, then the scan file next to them, then the report.
airplot --console --duration 2 --place hall --readings survey.csv >console.out 2>&1
airplot --scan --place hall --readings survey.csv >survey-scan.out 2>&1
rig_out "run survey status=$?"
airplot --report survey.csv >report.out 2>&1
rig_out "run report status=$?"

for file in noif.out root.out iw-root.txt user.out iw-user.txt survey-scan.out \
    survey.csv.scan.csv report.out; do
    rig_save "$file" "$file"
done
rig_out "setup iface=$sta home=$(rig_addr 0) near=$(rig_addr 2) far=$(rig_addr 3)"
