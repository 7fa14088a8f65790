#!/bin/bash
# The navigation screen in Keldran, off-screen on a copy of the sample install. Opened by its
# task-bar order, its first frame is screen16.bmp: the own ship selected at the chart's centre, the
# read-out showing it as the position report has it, and the chart's water where the elevation
# database has water, the shallows lighter than the deep. The own-ship menu's course tool then
# steers the boat by a click on the chart.
source "$(dirname "$0")/../../tools/test-install.sh" "$1" "$2" navscreen
fresh_install
cd "$dir"

"$bin/Velmora" --mission Keldran.ms --frames 120 --fixed-step 50 --order 1,1100,0 --nav-report 5 --report 5 --dump-dir D \
  >out.txt 2>err.txt || { echo "status $?"; tail -20 err.txt; exit 1; }
[ "$(stat -c %s D/screen16.bmp 2>/dev/null)" = 1440054 ] || { echo "D/screen16.bmp is missing or not 1,440,054 bytes"; cat out.txt; exit 1; }

# The first navigation report and the position report of the same time; the own ship is the
# mission's drivable boat, record 100.
t=$(awk '$1 == "navreport" { print $2; exit }' out.txt)
[ -n "$t" ] || { echo "no navigation report:"; cat out.txt; exit 1; }
awk -v t="$t" '$1 == "navreport" { on = ($2 == t) } on && ($1 == "navobj" || $1 == "readout")' out.txt >nav.txt
own=$(awk -v t="$t" '$1 == t && $3 == 100' out.txt)
start=$(awk '$1 == "0.0" && $3 == 100' out.txt)
[ -n "$own" ] && [ -n "$start" ] || { echo "no report of the own ship:"; cat out.txt; exit 1; }
echo "at $t s: $own"
cat nav.txt

read -r _ _ ox oy selected _ < <(awk '$1 == "navobj" && $3 == 0 { print $2, $3, $4, $5, $6; exit }' nav.txt)
[ -n "$ox" ] || { echo "the own ship is not on the chart"; exit 1; }
echo "own ship at ($ox, $oy), selected $selected"
[ $((ox - 400)) -le 3 ] && [ $((400 - ox)) -le 3 ] && [ $((oy - 300)) -le 3 ] && [ $((300 - oy)) -le 3 ] ||
  { echo "the own ship is not at the chart's centre"; exit 1; }
[ "$selected" = 1 ] || { echo "the own ship is not selected"; exit 1; }

# The read-out: name, course in whole degrees, speed within a knot, and the keel depth the boat
# holds (the mission's 60 ft: its z stays as it started).
echo "$own" | awk -v start="$start" -v nav="nav.txt" '
  function value(line,   v) { v = line; sub(/^[^"]*"[^"]*" "/, "", v); sub(/".*/, "", v); return v }
  {
    name = $0; sub(/^[^"]*"/, "", name); sub(/"$/, "", name)
    while ((getline l < nav) > 0) {
      if (l ~ /^readout 0 /) title = l
      else if (l ~ /^readout [0-9]+ "Course"/) course = value(l)
      else if (l ~ /^readout [0-9]+ "Speed"/) speed = value(l)
      else if (l ~ /^readout [0-9]+ "Depth"/) depth = value(l)
    }
    split(start, s, " ")
    if (title != "readout 0 \"" name "\"") { print "read-out title " title ", wanted " name; exit 1 }
    if (course + 0 != int($8 + 0.5) % 360) { print "course " course ", heading " $8; exit 1 }
    if ((speed + 0) - $9 > 1 || $9 - (speed + 0) > 1) { print "speed " speed ", knots " $9; exit 1 }
    if (depth != "60.0 ft" || $7 != s[7]) { print "depth " depth ", z " $7 " (at the start " s[7] ")"; exit 1 }
    print "read-out: " name ", course " course ", speed " speed ", depth " depth
  }' || exit 1

# The chart against the elevation database: a grid of probes clear of the read-out, the corner
# pane, the task bar and the symbols. A probe's metres come from the own ship's pixel and the
# opening scale, 100 km across the chart's 800 pixels; its latitude and longitude from the own
# ship's start at 57.2 N 4.5 E (111.106 km a degree on the database's sphere).
read -r _ _ _ _ x0 y0 _ <<<"$start"
read -r _ _ _ _ xt yt _ <<<"$own"
awk -v ox="$ox" -v oy="$oy" -v x0="$x0" -v y0="$y0" -v xt="$xt" -v yt="$yt" -v nav=nav.txt 'BEGIN {
  while ((getline l < nav) > 0) { split(l, f, " "); if (f[1] == "navobj") { sx[++n] = f[4]; sy[n] = f[5] } }
  for (py = 160; py <= 520; py += 45)
    for (px = 20; px <= 780; px += 45) {
      if (px >= 500 && py <= 240) continue
      near = 0
      for (i = 1; i <= n; ++i) if ((px - sx[i])^2 + (py - sy[i])^2 < 70^2) near = 1
      if (near) continue
      x = xt + (px - ox) * 125; y = yt - (py - oy) * 125
      lat = 57.2 + (y - y0) / 111106; lon = 4.5 + (x - x0) / (111106 * cos(lat * 3.14159265 / 180))
      printf "%d %d %.5f %.5f\n", px, py, lat, lon
    }
}' >probes.txt
# The tool answers one point a call; the screenshot is read once for all the probes.
while read -r px py lat lon; do
  e=$("$bin/dem" sample install/disc/world/VeltDEM.dem "$lat" "$lon") || continue
  echo "$px $py $e"
done <probes.txt | pixels D/screen16.bmp >samples.txt || { echo "a probe is off the screenshot"; exit 1; }
awk '
  # Water is blue; land green or brown; a probe on a line or a text (yellow, white) is covered.
  $3 < -40 || $3 > 40 {
    r = $4; g = $5; b = $6
    water = b > r + 40 && b > g + 20
    land = g >= b && r < 240
    if ($3 < -40 && water) { ++sea; depth[sea] = -$3; light[sea] = r + g + b }
    else if ($3 < -40 && land) { print "probe " $1 "," $2 " at " $3 " m is drawn as land: " r " " g " " b; ++bad }
    else if ($3 > 40 && water) { print "probe " $1 "," $2 " at " $3 " m is drawn as water"; ++bad }
  }
  END {
    if (bad) exit 1
    if (sea < 40) { print "only " sea + 0 " sea probes"; exit 1 }
    # The shallowest quarter of the sea probes against the deepest quarter.
    for (i = 1; i <= sea; ++i) for (j = i + 1; j <= sea; ++j) if (depth[j] < depth[i]) {
      d = depth[i]; depth[i] = depth[j]; depth[j] = d; d = light[i]; light[i] = light[j]; light[j] = d }
    q = int(sea / 4)
    for (i = 1; i <= q; ++i) { shallow += light[i]; deep += light[sea + 1 - i] }
    printf "%d sea probes; shallowest %.0f-%.0f m brightness %.1f, deepest %.0f-%.0f m brightness %.1f\n",
      sea, depth[1], depth[q], shallow / q, depth[sea + 1 - q], depth[sea], deep / q
    if (shallow <= deep) { print "the shallow water is not lighter than the deep"; exit 1 }
  }' samples.txt || exit 1

# The own ship's symbol stands out from the water under it: a good part of its cell is not sea blue.
marked=$(for dy in $(seq -7 8); do
  for dx in $(seq -7 8); do echo "$((ox + dx)) $((oy + dy))"; done
done | pixels D/screen16.bmp | awk '!($5 > $3 + 40 && $5 > $4 + 20) { ++n } END { print n + 0 }')
echo "own ship symbol: $marked of 256 pixels off the water"
[ "$marked" -ge 20 ] || { echo "the own ship's symbol does not stand out from the water"; exit 1; }

# The course tool by its hotkey, then a click 150 pixels from the own ship at 250 degrees; time
# compression after it. The helm reports the order and the boat comes round onto it.
cx=$((ox - 141)) cy=$((oy + 51))
printf '5000 move %d %d\n5000 down %d %d\n5050 up %d %d\n' $cx $cy $cx $cy $cx $cy >ev.txt
"$bin/Velmora" --mission Keldran.ms --frames 800 --fixed-step 100 --debugoutput --order 1,1100,0 --order 2,1074,0 --events ev.txt \
  --order 8,1030,0 --order 8,1030,0 --order 8,1030,0 --order 8,1030,0 --report 60 >click.txt 2>clickerr.txt ||
  { echo "status $?"; tail -20 clickerr.txt; exit 1; }
grep -Eq '^QUOREL: Crew report 1: .*250' clickerr.txt || { echo "no order of course 250:"; grep "Crew report" clickerr.txt; exit 1; }
awk '$3 == 100 && $1 ~ /^[0-9]/ { line = $0 } END { print line }' click.txt | awk '{
  d = $8 - 250; while (d > 180) d -= 360; while (d < -180) d += 360
  if ($1 < 600) { print "the game ran only to " $1 " s"; exit 1 }
  if (d > 2 || d < -2) { print "heading " $8 " at " $1 " s, wanted 250"; exit 1 }
  print "heading " $8 " at " $1 " s"
}' || exit 1

# The mission's own lines and texts (Corran has three lines and two texts) on the chart: listed
# where the chart shows them, the lines white on the picture; the Symbols menu's hotkeys hide the
# lines (1081), then the texts (1082), and show the lines again.
"$bin/Velmora" --mission Corran.ms --frames 300 --fixed-step 50 --order 1,1100,0 --order 6,1081,0 --order 8,1082,0 --order 10,1081,0 \
  --nav-report 2 --snapshot 3,shown --snapshot 7,nolines --dump-dir O >over.txt 2>overerr.txt ||
  { echo "status $?"; tail -20 overerr.txt; exit 1; }
counts() { awk -v t="$1" '$1 == "navreport" { on = ($2 == t) } on && $1 == "navline" { ++l } on && $1 == "navtext" { ++x }
  END { print l + 0, x + 0 }' over.txt; }
for want in "2 3 2" "6 0 2" "8 0 0" "10 3 0" "12 3 0"; do
  read -r t lines texts <<<"$want"
  [ "$(counts "$t")" = "$lines $texts" ] || { echo "at $t s the chart shows $(counts "$t") mission lines and texts, wanted $lines $texts:"; grep -E '^(navreport|navline|navtext)' over.txt | head -20; exit 1; }
done
grep -q '^navtext [0-9]* [0-9]* "Tessel'"'"'s route"$' over.txt || { echo "no text of Tessel's route"; exit 1; }
# Along each line, where it crosses the chart clear of the read-out, the corner pane and the task
# bar: white with the lines shown, not white with them hidden.
awk '$1 == "navreport" { on = ($2 == "2.0") } on && $1 == "navline" {
  for (i = 1; i < 20; ++i) { x = int($2 + ($4 - $2) * i / 20 + 0.5); y = int($3 + ($5 - $3) * i / 20 + 0.5)
    if (x >= 2 && x <= 797 && y >= 140 && y <= 540 && !(x >= 520 && y <= 225)) print x, y } }' over.txt >along.txt
[ "$(wc -l <along.txt)" -ge 10 ] || { echo "the lines cross too little of the chart:"; cat along.txt; exit 1; }
# A point counts as white when it or a pixel next to it is (the line's pixels are its own rounding).
white() {
  awk '{ print $1, $2, NR; print $1 - 1, $2, NR; print $1 + 1, $2, NR; print $1, $2 - 1, NR; print $1, $2 + 1, NR }' along.txt |
    pixels "$1" | awk '$4 > 200 && $5 > 200 && $6 > 200 { hit[$3] = 1 } END { print length(hit) }'
}
shown=$(white O/shown.bmp) hidden=$(white O/nolines.bmp)
echo "mission lines: $shown of $(wc -l <along.txt) points white shown, $hidden hidden"
[ "$shown" -ge $(($(wc -l <along.txt) * 9 / 10)) ] && [ "$hidden" = 0 ] || { echo "the mission's lines are not drawn as listed"; exit 1; }
