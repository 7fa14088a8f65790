#!/bin/bash
# The launch panel in a mission, off-screen on a copy of the sample install: Arlet, the one
# contact of Skerry, is designated to external tube 1 on the target display; the launch panel
# floods the tube, opens its door and fires it. The tube's transitions reach the debugger output
# in order, the torpedo leaves 3 s after the fire button, runs in the report lines and hits Arlet.
# Arlet is designated on the motion analysis's first solution, well off her true course and
# range; the crew's presets follow the better solutions that come before the tube fires.
source "$(dirname "$0")/../../tools/test-install.sh" "$1" "$2" castrel
fresh_install
cd "$dir"
# Time compression goes up three steps at 60 s (8 times): 2600 frames run to game time 620.
run() {
  "$bin/Velmora" --mission Skerry.ms --frames 2600 --fixed-step 50 --debugoutput --crew firecontrol,100 --combat-log \
    --station-log --report 10 --select 10,9090,14198,2 --press 11,9090,14103,0 --press 15,9100,14408,0 \
    --press 25,9100,14410,0 --press 40,9100,14418,0 --order 60,1030,0 --order 60,1030,0 --order 60,1030,0 \
    >out.txt 2>err.txt || { echo "status $?"; tail -20 err.txt; exit 1; }
}
run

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

# The torpedo hits Arlet (a damage line with it as the source, or her removal by it) before 600.
arlet=$(awk '$1 ~ /^[0-9]/ && /"Arlet"$/ {print $2; exit}' out.txt)
[ -n "$arlet" ] || { echo "no Arlet in the reports"; exit 1; }
hit=$(awk -v a="$arlet" -v id="$id" '($1 == "damage" && $3 == a && $4 > 0 && $5 == id) || ($1 == "removed" && $3 == a && $5 == id) {print; exit}' out.txt)
[ -n "$hit" ] || { echo "no hit on Arlet by $id"; grep -E '^(damage|removed|track)' out.txt; exit 1; }
echo "hit: $hit"
read -r _ th _ < <(echo "$hit")
awk -v t="$th" 'BEGIN {exit !(t < 600)}' || { echo "hit at $th, not before 600"; exit 1; }
