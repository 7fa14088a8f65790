#!/bin/bash
# Skerry's frigate Arlet is the player's first target and must not shoot: a minute of the mission
# in the game, off-screen on a copy of the sample install, reports no platform but the boat and
# Arlet (a torpedo Arlet launched would be a third).
source "$(dirname "$0")/../../tools/test-install.sh" "$1" "$2" skerry
fresh_install
cd "$dir"
"$bin/Velmora" --mission Skerry.ms --frames 1200 --fixed-step 50 --debugoutput --report 5 >out.txt 2>err.txt ||
  { echo "status $?"; tail -20 err.txt; exit 1; }
names=$(awk '$1 ~ /^[0-9]/ { print $2, $NF }' out.txt | sort -u)
echo "$names"
[ "$(echo "$names" | wc -l)" = 2 ] || { echo "more platforms than the boat and Arlet"; exit 1; }
echo "$names" | grep -q '"Arlet"' || { echo "no Arlet in the reports"; exit 1; }
reports=$(grep -c '"Arlet"$' out.txt)
[ "$reports" -ge 10 ] || { echo "only $reports reports of Arlet"; exit 1; }
