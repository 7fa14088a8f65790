#!/bin/bash
# What the stations ask of the game in a real mission, off-screen on a copy of the sample install:
# in Skerry (every station of the SSX9) and Vesk (the Varg's), each host service a station's table
# is given is set (but the two reserved ones), and each object a station asks the routers for (the
# terrain, own ship, settings, ocean, database, contacts, id field, radio state, loadout) is handed
# over, not null.
source "$(dirname "$0")/../../tools/test-install.sh" "$1" "$2" stationservices
fresh_install
cd "$dir"
for mission in Skerry Vesk; do
  "$bin/Velmora" --mission "$mission.ms" --frames 100 --fixed-step 50 --station-log >"$mission.txt" 2>err.txt ||
    { echo "$mission: status $?"; tail -20 err.txt; exit 1; }
  awk -v m="$mission" '
    BEGIN { split("534 13734 250 251 312 15624 15625 15632 13629 14004", d, " "); for (i in d) inData[d[i]] = 1
            split("13651 11201 12031 12120 13219 13502", v, " "); for (i in v) inValue[v[i]] = 1 }
    $1 == "service" { services++; if ($4 == "0" && $3 != 325 && $3 != 326) { print m ": station " $2 " has no service " $3; bad = 1 } }
    $1 == "action" && ($4 in inData) { asked[$4]++; if ($7 == "data=0") { print m ": station " $3 " got null for " $4; bad = 1 } }
    $1 == "action" && ($4 in inValue) { asked[$4]++; if ($6 == "value=0") { print m ": station " $3 " got null for " $4; bad = 1 } }
    END {
      n = 0; for (c in asked) n++
      printf "%s: %d service rows, %d kinds of object asked for\n", m, services, n
      if (services < 37 || !asked[534] || !asked[13734] || !asked[312] || !asked[250]) { print m ": the stations did not ask"; bad = 1 }
      exit bad
    }' "$mission.txt" || exit 1
done
