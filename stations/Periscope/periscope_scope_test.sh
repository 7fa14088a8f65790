#!/bin/bash
# The periscope's picture in a mission, off-screen on a copy of the sample install: raised in
# Skerry, the view holds the frigate Arlet at 10 s (before her 8 knots carry her off the line and
# her wake trails far west of her) where the mission without her holds only sea. The
# pixels that differ centre within 8 columns of 357 (401 - 103 x tan 10 / tan 22.5: 10 degrees
# off the view's axis, the field of view vertical as the scene's) and 25 rows of the horizon, 380.
# The magnification, "1.0 x" at the widest, reads in green in the view's top left corner.
source "$(dirname "$0")/../../tools/test-install.sh" "$1" "$2" periscopescope
for mission in Skerry SkerryEmpty; do
  fresh_install
  (cd "$dir" && "$bin/Velmora" --mission "$mission.ms" --frames 600 --fixed-step 50 --press 2,9080,13812,0 --snapshot 10,scope \
    --dump-dir "D$mission" >"$mission.txt" 2>&1) || { echo "$mission: status $?"; tail -20 "$dir/$mission.txt"; exit 1; }
  [ -f "$dir/D$mission/scope.bmp" ] || { echo "$mission: no scope shot"; exit 1; }
done
# Pixels of the view rectangle (249-552, 277-482) that differ between the two 800 x 600 dumps.
read -r n cx cy < <(paste <(tail -c +55 "$dir/DSkerry/scope.bmp" | od -An -tu1 -v -w2400) \
  <(tail -c +55 "$dir/DSkerryEmpty/scope.bmp" | od -An -tu1 -v -w2400) | awk '
  { y = 600 - NR; if (y < 277 || y > 482) next
    for (x = 249; x <= 552; ++x) { d = 0; for (c = 1; c <= 3; ++c) { u = $(3 * x + c); v = $(2400 + 3 * x + c); d += u > v ? u - v : v - u }
      if (d > 0) { n++; sx += x; sy += y } } }
  END { if (n) printf "%d %.1f %.1f\n", n, sx / n, sy / n; else print "0 0 0" }')
echo "$n pixels differ, centred at $cx, $cy"
awk -v n="$n" -v x="$cx" -v y="$cy" 'BEGIN {exit !(n > 0 && x >= 349 && x <= 365 && y >= 355 && y <= 405)}' ||
  { echo "Arlet does not stand 10 degrees left of the view's axis on the horizon"; exit 1; }
# Green pixels (green above blue and 60 above red) of a rectangle of the view, rows from the top.
green() {
  tail -c +55 "$dir/DSkerry/scope.bmp" | od -An -tu1 -v -w2400 | awk -v x0="$1" -v y0="$2" -v x1="$3" -v y1="$4" '
    { y = 600 - NR; if (y < y0 || y > y1) next
      for (x = x0; x <= x1; ++x) { b = $(3 * x + 1); g = $(3 * x + 2); r = $(3 * x + 3); if (g > b && g > r + 60) ++n } }
    END { print n + 0 }'
}
readout=$(green 249 278 330 300)
elsewhere=$(( $(green 331 278 552 300) + $(green 249 301 552 482) ))
echo "magnification read-out $readout green pixels, $elsewhere elsewhere in the view"
[ "$readout" -ge 30 ] || { echo "the magnification is not read out over the view"; exit 1; }
[ "$elsewhere" -eq 0 ] || { echo "green outside the read-out"; exit 1; }
