#!/bin/bash
# The launch panel in a mission, off-screen on a copy of the sample install: Arlet, the one
# contact of Skerry, is designated to external tube 1 on the target display; the launch panel
# floods the tube, opens its door and fires it. The tube's transitions reach the debugger output
# in order, the torpedo leaves 3 s after the fire button and runs in the report lines.
source "$(dirname "$0")/../../tools/test-install.sh" "$1" "$2" castrel
fresh_install
cd "$dir"
"$bin/Velmora" --mission Skerry.ms --frames 1100 --fixed-step 50 --debugoutput --crew firecontrol,100 --combat-log \
  --station-log --report 10 --select 10,9090,14198,2 --press 11,9090,14103,0 --press 15,9100,14408,0 \
  --press 25,9100,14410,0 --press 40,9100,14418,0 >out.txt 2>err.txt || { echo "status $?"; tail -20 err.txt; exit 1; }

# Tube 1's flooding, equalizing, door and firing, in that order.
order=$(grep -o 'Tube: [A-Za-z]* - [A-Za-z]*Status[A-Za-z]* to [A-Za-z]*' err.txt | awk '{print $4}' | sed 's/Status.*//' | uniq | tr '\n' ' ')
echo "transitions: $order"
[ "$order" = "Flooding Eqlizing Muzzling Firing " ] || { echo "not flooding, equalizing, muzzling, firing"; exit 1; }

launches=$(grep -c '^launch ' out.txt)
[ "$launches" = 1 ] || { echo "$launches launch lines"; exit 1; }
read -r _ t id entity kind number _ < <(grep '^launch ' out.txt)
echo "launch at $t: id $id entity $entity tube $kind/$number"
[ "$entity $kind $number" = "900 1 1" ] || { echo "not entity 900 from external tube 1"; exit 1; }
awk -v t="$t" 'BEGIN {exit !(t >= 41.5 && t <= 44.5)}' || { echo "launched at $t, not 43 +- 1.5"; exit 1; }
grep -q "^[0-9.]* $id 900 " out.txt || { echo "the torpedo $id is in no report line"; exit 1; }
