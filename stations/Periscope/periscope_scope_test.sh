#!/bin/bash
# The periscope's picture in a mission, off-screen on a copy of the sample install: raised in
# Skerry, the view holds the frigate Arlet where the mission without her holds only sea. The
# pixels that differ centre within 8 columns of 357 (401 - 103 x tan 10 / tan 22.5: 10 degrees
# off the view's axis, the field of view vertical as the scene's) and 25 rows of the horizon, 380.
source "$(dirname "$0")/../../tools/test-install.sh" "$1" "$2" periscopescope
for mission in Skerry SkerryEmpty; do
  fresh_install
  (cd "$dir" && "$bin/Velmora" --mission "$mission.ms" --frames 600 --fixed-step 50 --press 2,9080,13812,0 --snapshot 25,scope \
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
