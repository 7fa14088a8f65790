#!/bin/bash
# Skerry's frigate Arlet is the player's first target and must not shoot: a minute of the mission
# in the game, off-screen on a copy of the sample install, reports no platform but the boat and
# Arlet (a torpedo Arlet launched would be a third).
bin=$1
sample=$2
dir=$(mktemp -d "$PWD/skerry.XXXXXX")
trap 'rm -rf "$dir"' EXIT
cp -r "$sample" "$dir/install"
export VELMORA_SETTINGS=$dir/settings.reg
"$bin/installsettings" "$dir/install" >/dev/null || exit 2
sed -i 's/^\.SkipMovies .*/.SkipMovies  Yes/' "$dir/install/halvorine.ini"
cd "$dir"
"$bin/Velmora" --mission Skerry.ms --frames 1200 --fixed-step 50 --debugoutput --report 5 >out.txt 2>err.txt ||
  { echo "status $?"; tail -20 err.txt; exit 1; }
names=$(awk '$1 ~ /^[0-9]/ { print $2, $NF }' out.txt | sort -u)
echo "$names"
[ "$(echo "$names" | wc -l)" = 2 ] || { echo "more platforms than the boat and Arlet"; exit 1; }
echo "$names" | grep -q '"Arlet"' || { echo "no Arlet in the reports"; exit 1; }
reports=$(grep -c '"Arlet"$' out.txt)
[ "$reports" -ge 10 ] || { echo "only $reports reports of Arlet"; exit 1; }
