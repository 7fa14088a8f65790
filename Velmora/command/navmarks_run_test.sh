#!/bin/bash
# The chart's marks in Keldran, off-screen on a copy of the sample install, as a player lays them:
# a text mark at the pointer (1040), a range ring by two clicks (1041), and a route of two
# waypoints (1055, two clicks, a right click) that the helm then steers. The navigation reports
# list them (navobj kinds 4, 5, 6 and their mark lines) and the last frame shows the ring.
source "$(dirname "$0")/../../tools/test-install.sh" "$1" "$2" navmarks
fresh_install
cd "$dir"

# The own ship opens at the chart's centre (400, 300), 125 m a pixel; open water all round.
px=460 py=240 cx=300 cy=400 ex=340 ey=430 w1x=480 w1y=220 w2x=560 w2y=220
click() { printf '%s\n' "$1 move $2 $3" "$(($1 + 50)) down $2 $3" "$(($1 + 100)) up $2 $3"; }
{ echo "4000 move $px $py"; click 8000 $cx $cy; click 9000 $ex $ey
  click 12000 $w1x $w1y; click 13000 $w2x $w2y; echo "14000 rdown 700 500"; echo "14050 rup 700 500"
  click 17000 $px $py; click 22000 $cx $cy; click 27000 $w1x $w1y; } >ev.txt
"$bin/Velmora" --mission Keldran.ms --frames 1400 --fixed-step 50 --order 1,1100,0 --order 5,1040,0 --order 7,1041,0 \
  --order 11,1055,0 --events ev.txt --nav-report 5 --report 5 --dump-dir D >out.txt 2>err.txt ||
  { echo "status $?"; tail -20 err.txt; exit 1; }

# The last report that still lists the first waypoint, and the very last one.
awk '$1 == "navreport" { t = $2 } $1 == "navobj" && $3 == 6 { last6 = t } END { print last6 }' out.txt >t6.txt
t=$(cat t6.txt)
[ -n "$t" ] || { echo "no waypoint in any report:"; grep -E '^(navreport|navobj|mark)' out.txt | tail -30; exit 1; }
awk -v t="$t" '$1 == "navreport" { on = ($2 == t) } on && ($1 == "navobj" || $1 == "mark")' out.txt >nav.txt
cat nav.txt
near() { [ $(($1 - $2)) -le $3 ] && [ $(($2 - $1)) -le $3 ]; }

read -r _ _ _ tx ty _ < <(awk '$1 == "navobj" && $3 == 4' nav.txt)
[ -n "$tx" ] && near "$tx" $px 1 && near "$ty" $py 1 || { echo "no text mark at ($px, $py)"; exit 1; }
read -r _ _ _ rx ry _ < <(awk '$1 == "navobj" && $3 == 5' nav.txt)
[ -n "$rx" ] && near "$rx" $cx 1 && near "$ry" $cy 1 || { echo "no range ring at ($cx, $cy)"; exit 1; }
radius=$(awk '$1 == "mark" && $3 == 5 { print $4 }' nav.txt)
awk -v r="$radius" -v d="$(awk -v a=$((ex - cx)) -v b=$((ey - cy)) 'BEGIN { print sqrt(a * a + b * b) * 125 }')" \
  'BEGIN { if (r == "" || r < d * 0.98 || r > d * 1.02) { print "ring radius " r " m, wanted " d; exit 1 } print "ring radius " r " m of " d }' || exit 1

# The ring as drawn: in each of eight directions from its centre, a white pixel within 2 of its
# radius in pixels (a 5 x 5 box round the point at the radius), and none half-way out.
rp=$(awk -v a=$((ex - cx)) -v b=$((ey - cy)) 'BEGIN { printf "%d", sqrt(a * a + b * b) }')
white=$(for a in 0 45 90 135 180 225 270 315; do
  awk -v a=$a -v r=$rp -v x=$rx -v y=$ry 'BEGIN { px = int(x + r * cos(a * 0.0174533) + 0.5); py = int(y + r * sin(a * 0.0174533) + 0.5)
    for (i = -2; i <= 2; ++i) for (j = -2; j <= 2; ++j) printf "%d %d\n", px + i, py + j }' |
    pixels D/last.bmp | awk -v a=$a '$3 > 240 && $4 > 240 && $5 > 240 { print a; exit }'
done | wc -l)
echo "ring: white in $white of 8 directions"
[ "$white" -ge 7 ] || { echo "no white ring at $rp pixels round ($rx, $ry)"; exit 1; }
inside=$(for a in 0 45 90 135 180 225 270 315; do
  awk -v a=$a -v r=$((rp / 2)) -v x=$rx -v y=$ry 'BEGIN { printf "%d %d\n", x + r * cos(a * 0.0174533) + 0.5, y + r * sin(a * 0.0174533) + 0.5 }'
done | pixels D/last.bmp | awk '$3 > 240 && $4 > 240 && $5 > 240' | wc -l)
[ "$inside" = 0 ] || { echo "white inside the ring"; exit 1; }

# The route: two waypoints where they were clicked.
[ "$(awk '$1 == "navobj" && $3 == 6' nav.txt | wc -l)" -ge 1 ] || { echo "no waypoints"; exit 1; }
first=$(awk '$1 == "navreport" { t = $2; n[t] = 0 } $1 == "navobj" && $3 == 6 { ++n[t]; if (n[t] == 2) two = t } END { print two }' out.txt)
[ -n "$first" ] || { echo "never two waypoints on the chart"; exit 1; }
awk -v t="$first" '$1 == "navreport" { on = ($2 == t) } on && $1 == "navobj" && $3 == 6 { print $4, $5 }' out.txt >route.txt
read -r ax ay <<<"$(sed -n 1p route.txt)"
read -r bx by <<<"$(sed -n 2p route.txt)"
near "$ax" $w1x 1 && near "$ay" $w1y 1 && near "$bx" $w2x 1 && near "$by" $w2y 1 ||
  { echo "waypoints at ($ax, $ay) and ($bx, $by), wanted ($w1x, $w1y) and ($w2x, $w2y)"; exit 1; }
echo "route: ($ax, $ay) then ($bx, $by) at $first s"

# The helm steers the route: by the end the boat heads for the first waypoint (within 4 degrees of
# its bearing from where she stood when it was laid).
read -r _ _ _ sx sy _ < <(awk -v t="$first" '$1 == "navreport" { on = ($2 == t) } on && $1 == "navobj" && $3 == 0' out.txt)
awk -v dx=$((w1x - sx)) -v dy=$((sy - w1y)) -v h="$(awk '$3 == 100 && $1 ~ /^[0-9]/ { h = $8 } END { print h }' out.txt)" 'BEGIN {
  b = atan2(dx, dy) * 57.29578; if (b < 0) b += 360
  d = h - b; while (d > 180) d -= 360; while (d < -180) d += 360
  if (h == "" || d > 4 || d < -4) { print "heading " h ", the first waypoint bears " b; exit 1 }
  print "heading " h " for the first waypoint at " b
}' || exit 1

# Each mark selected by a click shows its rows in the read-out: its title, latitude and longitude
# (the own ship's start is 57-12 N, 004-30 E; the marks lie within 15 km of her), a ring's radius
# in nautical miles as its mark line has it, a route's length to the waypoint and the time to go
# at the boat's speed.
rows() { awk -v t="$1" '$1 == "navreport" { on = ($2 == t) } on && $1 == "readout"' out.txt; }
# The last column of a row (a title's only one).
value() { rows "$1" | awk -v l="$2" '$2 == l { v = $0; sub(/"$/, "", v); sub(/.*"/, "", v); print v }'; }
for want in '20.0 Text mark' '25.0 Range ring' '30.0 Route mark'; do
  read -r t title <<<"$want"
  [ "$(value "$t" 0)" = "$title" ] || { echo "at $t s the read-out's title is not $title:"; rows "$t"; exit 1; }
  rows "$t" | grep -Eq '^readout 1 "Latitude" "57-[0-2][0-9] N"$' && rows "$t" | grep -Eq '^readout 2 "Longitude" "004-[0-5][0-9] E"$' ||
    { echo "at $t s no latitude and longitude near the boat's:"; rows "$t"; exit 1; }
  rows "$t" | awk -v t="$t" -v title="$title" '$2 > (title == "Text mark" ? 2 : title == "Range ring" ? 3 : 4) { print "row past the mark'"'"'s own at " t " s: " $0; bad = 1 } END { exit bad }' || exit 1
done
awk -v shown="$(value 25.0 3)" -v r="$radius" 'BEGIN { want = sprintf("%.1f nm", r / 1828.8)
  if (shown != want) { print "ring radius reads " shown ", wanted " want; exit 1 } print "ring radius reads " shown }' || exit 1
read -r _ _ _ sx sy _ < <(awk '$1 == "navreport" { on = ($2 == "30.0") } on && $1 == "navobj" && $3 == 0' out.txt)
knots=$(awk '$1 == "30.0" && $3 == 100 { print $9 }' out.txt)
awk -v length_="$(value 30.0 3)" -v togo="$(value 30.0 4)" -v d="$(awk -v a=$((w1x - sx)) -v b=$((w1y - sy)) 'BEGIN { print sqrt(a * a + b * b) * 125 }')" -v kn="$knots" 'BEGIN {
  nm = d / 1852; split(togo, hm, ":"); minutes = hm[1] * 60 + hm[2]; want = nm * 1852 / (kn * 0.5144) / 60
  if (int(length_) < int(nm) - 1 || int(length_) > int(nm) + 1 || length_ !~ / nm$/) { print "route length " length_ ", the waypoint lies " nm " nm off"; exit 1 }
  if (minutes < want - 3 || minutes > want + 3) { print "time to go " togo ", wanted about " want " min"; exit 1 }
  print "route: " length_ " (" nm " nm), time to go " togo " at " kn " kn"
}' || exit 1

# A route that starts 3 pixels (375 m) ahead: the boat passes its first waypoint, which then goes
# from the chart, and turns for the second, 5 km east of it.
rm -rf D
{ echo "4000 move 400 300"; click 12000 400 297; click 13000 440 297; echo "14000 rdown 700 500"; echo "14050 rup 700 500"; } >ev.txt
"$bin/Velmora" --mission Keldran.ms --frames 2000 --fixed-step 50 --order 1,1100,0 --order 11,1055,0 --events ev.txt \
  --nav-report 10 --report 10 --dump-dir D >out.txt 2>err.txt || { echo "status $?"; tail -20 err.txt; exit 1; }
# The reports with both waypoints, then the last one: only the second is left.
awk '$1 == "navreport" { t = $2; n[t] = 0 } $1 == "navobj" && $3 == 6 { ++n[t]; s[t] = s[t] " " $2 } END { for (t in n) print t, n[t], s[t] }' out.txt |
  sort -n >route.txt
read -r _ _ a b < <(awk '$2 == 2' route.txt | head -1)
read -r tl nl left < <(tail -1 route.txt)
[ -n "$a" ] && [ "$nl" = 1 ] && [ "$left" = "$b" ] || { echo "the first waypoint did not go as she passed it:"; cat route.txt; exit 1; }
read -r _ _ _ sx sy _ < <(awk -v t="$tl" '$1 == "navreport" { on = ($2 == t) } on && $1 == "navobj" && $3 == 0' out.txt)
read -r _ _ _ wx wy _ < <(awk -v t="$tl" '$1 == "navreport" { on = ($2 == t) } on && $1 == "navobj" && $3 == 6' out.txt)
awk -v dx=$((wx - sx)) -v dy=$((sy - wy)) -v h="$(awk '$3 == 100 && $1 ~ /^[0-9]/ { h = $8 } END { print h }' out.txt)" 'BEGIN {
  b = atan2(dx, dy) * 57.29578; if (b < 0) b += 360
  d = h - b; while (d > 180) d -= 360; while (d < -180) d += 360
  if (h == "" || d > 4 || d < -4) { print "heading " h ", the second waypoint bears " b; exit 1 }
  print "first waypoint passed and gone; heading " h " for the second at " b
}' || exit 1

# A route of one waypoint 375 m ahead, run to its end under time compression: as she passes it the
# last waypoint goes and the helm is left without a route, and the game plays on after it.
rm -rf D
{ echo "4000 move 400 300"; click 6000 403 297; echo "7000 rdown 700 500"; echo "7050 rup 700 500"; } >ev.txt
"$bin/Velmora" --mission Keldran.ms --frames 1500 --fixed-step 50 --order 1,1100,0 --order 5,1055,0 \
  --order 12,1030,0 --order 12,1030,0 --order 12,1030,0 --events ev.txt --nav-report 10 >out.txt 2>err.txt ||
  { echo "status $? at the route's end"; grep '^navreport' out.txt | tail -2; tail -20 err.txt; exit 1; }
awk '$1 == "navreport" { ++n; t[n] = $2 + 0; w[n] = 0 } $1 == "navobj" && $3 == 6 { w[n] = 1 }
  END { for (i = 1; i <= n; ++i) if (w[i]) { had = i; if (!firstw) firstw = i }
    if (!had) { print "the waypoint was never on the chart"; exit 1 }
    for (i = firstw; i <= had; ++i) if (!w[i]) { print "the waypoint went and came back at " t[i] " s"; exit 1 }
    if (had == n) { print "the waypoint was never passed (last report " t[n] " s)"; exit 1 }
    if (t[n] < t[had + 1] + 30) { print "the run ended " t[n] - t[had + 1] " s after the route did"; exit 1 }
    print "waypoint passed by " t[had + 1] " s; the game played on to " t[n] " s" }' out.txt || exit 1
