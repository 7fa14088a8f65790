#!/bin/bash
# The radar's picture of Skerry, off-screen on a copy of the sample install: the mast raised at
# 2 s, the range set to 10 km at 3 s, the scope shot at 55 s, once with the frigate Arlet and once
# on the mission without her. The pixels of the scope (centre 476, 252, radius 145) that differ
# between the two shots centre within 3 degrees of Arlet's true bearing from the boat and within
# 6 pixels of 145 x range / 10000 from the centre. Sea clutter comes from random numbers of its
# own and moves a pixel by up to about 45 (summed over the three channels), the echo by 88 and
# more: a pixel counts as differing past 60.
source "$(dirname "$0")/../../tools/test-install.sh" "$1" "$2" radarskerry
for mission in Skerry SkerryEmpty; do
  fresh_install
  (cd "$dir" && "$bin/Velmora" --mission "$mission.ms" --frames 1200 --fixed-step 50 --report 5 --press 2,9120,13500,1 \
    --press 3,9120,13517,0 --snapshot 55,scope --dump-dir "D$mission" >"$mission.txt" 2>&1) ||
    { echo "$mission: status $?"; tail -20 "$dir/$mission.txt"; exit 1; }
  [ -f "$dir/D$mission/scope.bmp" ] || { echo "$mission: no scope shot"; exit 1; }
done
# Arlet's bearing and range from the boat at 55 s (report lines: T ID RECORD SIDE X Y Z ... "NAME").
read -r bearing range < <(awk '$1 == "55.0" && $NF == "\"Haldor\"" { bx = $5; by = $6 }
  $1 == "55.0" && $NF == "\"Arlet\"" { ax = $5; ay = $6 }
  END { dx = ax - bx; dy = ay - by; b = atan2(dx, dy) * 180 / 3.14159265358979; if (b < 0) b += 360
    printf "%.2f %.1f\n", b, sqrt(dx * dx + dy * dy) }' "$dir/Skerry.txt")
[ -n "$range" ] || { echo "no report of the boat and Arlet at 55 s"; exit 1; }
read -r n cx cy < <(paste <(tail -c +55 "$dir/DSkerry/scope.bmp" | od -An -tu1 -v -w2400) \
  <(tail -c +55 "$dir/DSkerryEmpty/scope.bmp" | od -An -tu1 -v -w2400) | awk '
  { y = 600 - NR; if (y < 107 || y > 397) next
    for (x = 331; x <= 621; ++x) { dx = x - 476; dy = y - 252; if (dx * dx + dy * dy > 145 * 145) continue
      d = 0; for (c = 1; c <= 3; ++c) { u = $(3 * x + c); v = $(2400 + 3 * x + c); d += u > v ? u - v : v - u }
      if (d > 60) { n++; sx += x; sy += y } } }
  END { if (n) printf "%d %.2f %.2f\n", n, sx / n, sy / n; else print "0 0 0" }')
echo "Arlet bears $bearing at $range m; $n pixels differ, centred at $cx, $cy"
awk -v n="$n" -v x="$cx" -v y="$cy" -v b="$bearing" -v r="$range" 'BEGIN {
  dx = x - 476; dy = 252 - y; e = atan2(dx, dy) * 180 / 3.14159265358979; if (e < 0) e += 360
  off = e - b; if (off > 180) off -= 360; if (off < -180) off += 360; if (off < 0) off = -off
  far = sqrt(dx * dx + dy * dy) - 145 * r / 10000; if (far < 0) far = -far
  printf "echo at %.2f degrees, %.2f pixels off the expected radius\n", e, far
  exit !(n > 0 && off <= 3 && far <= 6) }' || { echo "the echo is not where Arlet is"; exit 1; }
# As an operator sees it: against the scope's background (its commonest colour), Arlet's echo is at
# least three times brighter than the median of the lit pixels away from her (at 8 knots her echo
# smears over several pixels of its own), and nine in ten pixels away from her are dark. What both shots show alike (the cursor, the rings) is the scope's overlay, no echo.
paste <(tail -c +55 "$dir/DSkerry/scope.bmp" | od -An -tu1 -v -w2400) \
  <(tail -c +55 "$dir/DSkerryEmpty/scope.bmp" | od -An -tu1 -v -w2400) | awk -v b="$bearing" -v r="$range" '
  BEGIN { ex = 476 + 145 * r / 10000 * sin(b * 3.14159265358979 / 180); ey = 252 - 145 * r / 10000 * cos(b * 3.14159265358979 / 180) }
  { y = 600 - NR; if (y < 107 || y > 397) next
    for (x = 331; x <= 621; ++x) { dx = x - 476; dy = y - 252; if (dx * dx + dy * dy > 142 * 142) continue
      k = x "," y; c = $(3 * x + 1) " " $(3 * x + 2) " " $(3 * x + 3); colour[k] = c; count[c]++
      same[k] = c == ($(2400 + 3 * x + 1) " " $(2400 + 3 * x + 2) " " $(2400 + 3 * x + 3)) } }
  END {
    for (c in count) if (count[c] > most) { most = count[c]; bg = c }
    split(bg, g, " ")
    for (k in colour) {
      split(colour[k], v, " "); d = 0; for (i = 1; i <= 3; ++i) d += v[i] > g[i] ? v[i] - g[i] : g[i] - v[i]
      if (same[k] && d > 0) continue
      split(k, p, ","); if ((p[1] - ex) ^ 2 + (p[2] - ey) ^ 2 <= 64) { if (d > echo) echo = d; continue }
      if (d > 8) { ++hist[d]; ++n }
      if (d <= 8) ++dark; ++away
    }
    for (d = 0; d <= 765 && seen < (n + 1) / 2; ++d) { seen += hist[d]; median = d }
    printf "echo %d, median of the lit pixels away from her %d (%d lit), %.1f %% dark away from her\n", echo, median, n, 100 * dark / away
    exit !(echo >= 3 * median && dark >= 0.9 * away) }' || { echo "the echo does not stand out of the scope"; exit 1; }
