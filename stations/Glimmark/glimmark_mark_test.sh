#!/bin/bash
# The under-ice camera's sonar plots what it sees on the chart, off-screen on a copy of the sample
# install: in Sighting the frigate Brenn lies 1.3 km off, inside the sonar's reach. With the chart
# made (opened at 1 s), the station is switched to its sonar picture at 5 s and the picture is
# clicked at 8 s and again at 9 s: the chart, opened again at 10 s, holds one text mark "Station
# mark" on Brenn (her contact's symbol), the second click marking nothing that was marked already.
source "$(dirname "$0")/../../tools/test-install.sh" "$1" "$2" glimmarkmark
fresh_install
cd "$dir"
click() { printf '%s\n' "$1 move 402 218" "$(($1 + 50)) down 402 218" "$(($1 + 100)) up 402 218"; }
{ click 8000; click 9000; } >ev.txt
# The sonar picture is drawn every frame: what it shows is what the click plots.
"$bin/Velmora" --mission Sighting.ms --frames 300 --fixed-step 50 --draw-all --order 1,1100,0 --press 5,9200,21502,1 \
  --events ev.txt --order 10,1100,0 --nav-report 2 --dump-dir D --snapshot 12,chart >out.txt 2>err.txt ||
  { echo "status $?"; tail -20 err.txt; exit 1; }
marks=$(awk '$1 == "mark" && $3 == 4 && /"Station mark"$/ {print $2}' out.txt | sort -u)
n=$(echo "$marks" | grep -c .)
[ "$n" = 1 ] || { echo "$n station marks on the chart"; grep -E '^(navobj|mark)' out.txt | tail; exit 1; }
read -r mx my < <(awk -v s="$marks" '$1 == "navobj" && $2 == s {x = $4; y = $5} END {print x, y}' out.txt)
read -r cx cy < <(awk '$1 == "navobj" && $3 == 2 && $7 == "\"M01\"" {x = $4; y = $5} END {print x, y}' out.txt)
[ -n "$cx" ] || { echo "no contact M01 on the chart"; exit 1; }
echo "station mark at $mx,$my; Brenn's contact M01 at $cx,$cy"
awk -v a="$mx" -v b="$my" -v c="$cx" -v d="$cy" 'BEGIN {exit !((a - c) ^ 2 + (b - d) ^ 2 <= 100)}' ||
  { echo "the mark is not on Brenn"; exit 1; }
[ -f D/chart.bmp ] || { echo "no dump of the chart"; exit 1; }
