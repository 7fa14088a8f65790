#!/bin/bash
# The DEMON picture of the sonar mission, off-screen on a copy of the sample install: the
# narrowband crew puts trackers on both contacts, the DEMON station opens at 40 s on the spherical
# array with track A, and its picture is shot at 60 s (20 Hz scale). Track A must hold "Carrow
# Star"; its propulsion lines stand at k x bladeFigure x knots / 15 Hz for each of the CARROW
# profile's harmonics below the scale top (bladeFigure and harmonics read from the database
# source, the third argument): at each such column at least 80 % of the picture's rows are line
# pixels (bright green), midway between two lines and at half the first line fewer than 5 %.
source "$(dirname "$0")/../../tools/test-install.sh" "$1" "$2" harrowl
equipment=$3
read -r blade harmonics < <(awk '$1 == "Profile" && $3 == "\"CARROW\"" {
  for (i = 4; i <= NF; ++i) { split($i, kv, "="); v[kv[1]] = kv[2] } print v["bladeFigure"], v["harmonics"] }' "$equipment")
[ -n "$harmonics" ] && [ "$blade" -gt 0 ] && [ "$harmonics" -gt 0 ] ||
  { echo "no propulsion figures for CARROW in $equipment"; exit 1; }
fresh_install
cd "$dir"
"$bin/Velmora" --mission Maren.ms --frames 1400 --fixed-step 50 --draw-all --crew sonar,100 --readouts --report 10 \
  --press 5,9050,0,0 --press 40,9030,12101,0 --press 41,9030,12140,0 --snapshot 60,demon --dump-dir D >out.txt 2>err.txt ||
  { echo "status $?"; cat err.txt; exit 1; }
[ -f D/demon.bmp ] || { echo "no DEMON shot"; exit 1; }
# Track A's designation as the station last showed it, the platform of that track and its speed
# at 60 s (report lines: T ID RECORD SIDE X Y Z COURSE SPEED "NAME").
read -r knots name < <(awk '
  $1 == "readout" && $3 == 9030 && $4 == 12136 && $2 <= 60 { designation = $5 }
  $1 == "track" && $2 == "60.0" { platform[$3] = $4 }
  $1 == "60.0" && NF >= 10 { id = $2; speed[id] = $9; n = $0; sub(/^[^"]*/, "", n); names[id] = n }
  END { p = platform[designation]; print speed[p] + 0, names[p] }' out.txt)
[ "$name" = '"Carrow Star"' ] || { echo "track A holds ${name:-nothing}, not Carrow Star"; grep 'readout [^ ]* 9030' out.txt | head; exit 1; }
# Picture 298 x 268 from (76, 196); column c of the picture is pixel x = 76 + c.
tail -c +55 D/demon.bmp | od -An -tu1 -v -w2400 | awk -v blade="$blade" -v harmonics="$harmonics" -v knots="$knots" '
  { y = 600 - NR; if (y < 196 || y >= 464) next; rows++
    for (x = 76; x < 374; ++x) { b = $(3 * x + 1); g = $(3 * x + 2); r = $(3 * x + 3); if (g >= 150 && r < 120 && b < 120) lit[x]++ } }
  END {
    f1 = blade * int(knots + 0.5) / 15
    if (f1 <= 0) { print "no first line at " knots " kn"; exit 1 }
    for (k = 1; k <= harmonics && k * f1 < 19; ++k) {
      x = 76 + int(k * f1 * 298 / 20); shown++
      best = 0; for (d = -2; d <= 2; ++d) if (lit[x + d] > best) best = lit[x + d]
      printf "harmonic %d at %.1f Hz, x %d: %d of %d rows lit\n", k, k * f1, x, best, rows
      if (best < 0.8 * rows) bad++
      between = 76 + int((k - 0.5) * f1 * 298 / 20)
      printf "  x %d, half a line below: %d lit\n", between, lit[between]
      if (lit[between] >= 0.05 * rows) bad++
    }
    if (!shown) { print "no line below the scale top"; exit 1 }
    exit bad > 0 }' || { echo "the propulsion lines are not where Carrow Star's blade rate puts them"; exit 1; }
