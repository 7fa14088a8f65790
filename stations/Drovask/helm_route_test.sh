#!/bin/bash
# The helm at a route's end, in Keldran off-screen on a copy of the sample install: a route laid on
# the chart (1055, two clicks, a right click), 500 m east and then 250 m north, run to its end under
# time compression. From then on she holds the last leg's 000 for five minutes and more; she never
# turns back toward the waypoint she has passed.
source "$(dirname "$0")/../../tools/test-install.sh" "$1" "$2" helm_route
fresh_install
cd "$dir"

# The own ship opens at the chart's centre (400, 300), 125 m a pixel; open water to the east.
click() { printf '%s\n' "$1 move $2 $3" "$(($1 + 50)) down $2 $3" "$(($1 + 100)) up $2 $3"; }
{ echo "4000 move 400 300"; click 6000 404 300; click 7000 404 298; echo "8000 rdown 700 500"; echo "8050 rup 700 500"; } >ev.txt
"$bin/Velmora" --mission Keldran.ms --frames 5000 --fixed-step 50 --order 1,1100,0 --order 5,1055,0 \
  --order 12,1030,0 --order 12,1030,0 --order 12,1030,0 --events ev.txt --nav-report 10 --report 10 >out.txt 2>err.txt ||
  { echo "status $?"; tail -20 err.txt; exit 1; }

# The first report without a waypoint after one with both, and the own ship's headings.
gone=$(awk '$1 == "navreport" { if (n == 2) had = 1; if (had && t != "" && n == 0 && !gone) gone = t; t = $2; n = 0 }
  $1 == "navobj" && $3 == 6 { ++n } END { if (had && t != "" && n == 0 && !gone) gone = t; print gone }' out.txt)
[ -n "$gone" ] || { echo "the route never ran out:"; grep -E '^(navreport|navobj)' out.txt | tail -12; exit 1; }
awk '$3 == 100 && $1 ~ /^[0-9]+\.[0-9]$/ { print $1, $8 }' out.txt >heading.txt
awk -v gone="$gone" '
  function abs(v) { return v < 0 ? -v : v }
  $1 >= gone + 60 { n++; d = abs($2 - 0); if (d > 180) d = 360 - d; if (d > 3) { print "heading " $2 " at " $1 " s, the route ran out at " gone " s"; bad = 1 } last = $1 }
  END { if (bad) exit 1
    if (last < gone + 300) { print "the run ended " last - gone " s after the route did"; exit 1 }
    print "the route ran out at " gone " s; heading 000 from " gone + 60 " s to " last " s (" n " reports)" }' heading.txt ||
  { tr '\n' ' ' <heading.txt; exit 1; }
