# SPDX-License-Identifier: MIT
# Is it the WiFi: the access point (radio 0) in a network namespace of its own with the address
# 10.77.0.1, so that the station's echo requests cross the medium to it and its replies come
# back; the station (radio 1, without HT: its frames go one by one, each with its retries)
# has it as its default gateway. airplot pings the gateway through a survey run of 34 s (the
# verdict's 30 pinged readings and the first two, which have no second behind them) while
# the medium moves the signal both ways from -55 to -80 dBm and back, and loses 80 in 100
# attempts below -75 dBm. The report of the readings says "cause: the WiFi". Checked here, in
# the guest; every check prints "RIG ping PASS|FAIL".
weak_loss=80
for conf in all default; do echo 1 >"/proc/sys/net/ipv6/conf/$conf/disable_ipv6"; done 2>/dev/null

# The access point's namespace: a process that holds it, and the radio moved into it with its
# interface (made in this namespace first, by its permanent name).
rig_spawn /run/ap-netns.log unshare -n sleep 600
ns=$(tail -n 1 "$RIG_PIDS")
i=0
while [ "$(readlink "/proc/$ns/ns/net" 2>/dev/null)" = "$(readlink /proc/self/ns/net)" ] &&
    [ $i -lt 50 ]; do
    sleep 0.1
    i=$((i + 1))
done
in_ap() { nsenter -t "$ns" -n "$@"; }
ap_if=$(rig_iface 0)
ap=$(rig_addr 0)
iw phy phy0 set netns "$ns" || { rig_out "FAIL the access point's radio did not move: $(iw phy phy0 info 2>&1 | head -n 1)"; exit 1; }
in_ap sh -c "ip link set lo up; for c in all default $ap_if; do echo 1 >/proc/sys/net/ipv6/conf/\$c/disable_ipv6; done 2>/dev/null"
{
    echo "interface=$ap_if"
    echo "driver=nl80211"
    echo "ssid=rig-ping"
    echo "hw_mode=g"
    echo "channel=1"
    echo "beacon_int=100"
    echo "ctrl_interface=/run/hostapd"
} >/run/hostapd-0.conf
rig_spawn /run/hostapd-0.log nsenter -t "$ns" -n hostapd -t /run/hostapd-0.conf
hostapd=$(tail -n 1 "$RIG_PIDS")
i=0
until in_ap hostapd_cli -p /run/hostapd -i "$ap_if" status 2>/dev/null | grep -q '^state=ENABLED'; do
    i=$((i + 1))
    [ $i -lt 200 ] || { rig_out "FAIL hostapd did not come up in the access point's namespace"; exit 1; }
    sleep 0.1
done
in_ap ip addr add 10.77.0.1/24 dev "$ap_if"

rig_signal 1 0 -55
rig_signal 0 1 -55
rig_loss_below -75 "$weak_loss"
rig_sta 1 rig-ping disable_ht=1 || exit 1
sta=$(rig_iface 1)
ip addr add 10.77.0.2/24 dev "$sta"
ip route add default via 10.77.0.1 dev "$sta"
ping -c 3 -W 2 -q 10.77.0.1 >reach.txt 2>&1
reached=$?
rig_out "$([ $reached -eq 0 ] && echo PASS || echo FAIL) the station reaches its gateway over the medium: $(grep -E 'packets' reach.txt)"
rig_out "setup ap=$ap ap_if=$ap_if (namespace of $ns) sta=$sta weak_loss=$weak_loss"

# Strong, weak for 12 s, strong again; the figures of a reading are those of the second before.
AIRPLOT_SOURCE=nl80211 airplot --console --duration 34 --ping gateway --place rig \
    --readings ping.csv >ping.out 2>ping.err &
run=$!
sleep 12
rig_signal 1 0 -80
rig_signal 0 1 -80
sleep 12
rig_signal 1 0 -55
rig_signal 0 1 -55
wait $run
status=$?
rig_out "airplot status=$status"
airplot --report ping.csv >report.txt 2>report.err
reported=$?
rig_medium stats >medium.txt

# The radio back home, so that the rig removes its interface as it does every other.
kill "$hostapd" 2>/dev/null
rig_wait_gone "$hostapd"
in_ap iw phy phy0 set netns 1

awk -v weak_loss="$weak_loss" '
    function result(ok, what) {
        print "RIG ping " (ok ? "PASS " : "FAIL ") what
        if (!ok) failed = 1
    }
    FNR == 1 { file++ }
    # ping.csv: the readings and their echo columns.
    file == 1 && FNR > 1 {
        split($0, f, ",")
        if (f[7] == "none") { gaps++; next }
        rows++
        if (f[26] == "") next
        pinged++
        weak = f[5] < -70
        n[weak]++; lost[weak] += f[26]
        if (f[25] != "") answered[weak]++
    }
    file == 1 { next }
    # report.txt: the verdict is its last line.
    { verdict = $0 }
    END {
        for (w = 0; w <= 1; w++) mean[w] = n[w] ? lost[w] / n[w] : 0
        result(rows >= 32 && gaps == 0, "readings: " rows + 0 " (" gaps + 0 " gaps)")
        result(pinged >= 30, "pinged readings: " pinged + 0 " (the verdict needs 30)")
        result(n[1] >= 8 && n[0] >= 15, "weak readings (below -70 dBm): " n[1] + 0 ", others " n[0] + 0)
        result(mean[1] >= 2 && mean[1] >= 2 * mean[0] + 1, \
               sprintf("the gateway loses %.1f%% at a weak signal (the medium %d%% of its attempts below -75 dBm) against %.1f%% otherwise; answered %d and %d", mean[1], weak_loss, mean[0], answered[1], answered[0]))
        result(verdict ~ /^cause: the WiFi: the gateway loses /, "report: " verdict)
        exit failed
    }
' ping.csv report.txt >checks.txt
checked=$?
cat checks.txt >&3
for file in reach.txt ping.out ping.err ping.csv report.txt report.err medium.txt checks.txt; do
    rig_save "$file" "$file"
done
[ "$status" -eq 0 ] && [ "$reported" -eq 0 ] && [ "$checked" -eq 0 ] && [ "$reached" -eq 0 ]
