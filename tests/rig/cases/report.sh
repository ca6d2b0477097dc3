# SPDX-License-Identifier: MIT
# --report of readings files the rig recorded: the dead spot's and the sweep's (table and
# default sources) when those cases ran before, else a short run of its own with a dead spot.
have=""
for file in ../deadspot/deadspot.csv ../sweep/table.csv ../sweep/default.csv; do
    [ -f "$file" ] && have="$have $file"
done
if [ -z "$have" ]; then
    rig_ap 0 rig-report 6 || exit 1
    rig_sta 1 rig-report || exit 1
    sta=$(rig_iface 1)
    rig_signal 1 0 -64
    airplot --console --duration 12 --place own --readings own.csv >own.out 2>&1 &
    run=$!
    sleep 3
    rig_drop 1 0 on
    rig_drop 0 1 on
    rig_wait_unlinked "$sta" 20
    sleep 2
    rig_drop 1 0 off
    rig_drop 0 1 off
    rig_reconnect "$sta"
    wait $run
    have=own.csv
fi
for file in $have; do
    name=$(basename "$(dirname "$file")")-$(basename "$file" .csv)
    [ "$file" = own.csv ] && name=own
    cp "$file" "$name.csv"
    airplot --report "$name.csv" >"$name.report" 2>&1
    rig_out "report $name status=$?"
    rig_save "$name.csv" "$name.csv"
    rig_save "$name.report" "$name.report"
done
