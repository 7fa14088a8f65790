#!/bin/bash
# The stadimeter in a mission, off-screen on a copy of the sample install: in Sighting the
# periscope is raised and turned onto the frigate, photographs her and hands over to the
# stadimeter, which shows the photograph and the first class's silhouette under its height label,
# "Height 11 m" in dark teal at the window's top left; a smaller size draws a smaller silhouette.
source "$(dirname "$0")/../../tools/test-install.sh" "$1" "$2" stadimeter
fresh_install
cd "$dir"
pan=()
for t in 12 12.5 13 13.5 14 14.5; do pan+=(--press "$t,9080,13801,0"); done
"$bin/Velmora" --mission Sighting.ms --frames 900 --fixed-step 50 --draw-all --station-log --press 5,9080,0,0 --press 6,9080,13812,0 "${pan[@]}" \
  --press 22,9080,13814,0 --press 24,9080,13806,0 --snapshot 28,full --press 30,9070,13926,0 --press 31,9070,13926,0 \
  --snapshot 34,small --dump-dir D >out.txt 2>err.txt || { echo "status $?"; tail -20 err.txt; exit 1; }
grep -q '^action [0-9.]* 9080 401 .*data=9070' out.txt || { echo "the periscope did not hand over to the stadimeter"; exit 1; }
# Counts pixels of a screen rectangle (x0 y0 x1 y1) of an 800 x 600 24-bit dump that pass a test.
count() {
  tail -c +55 "$1" | od -An -tu1 -v -w2400 | awk -v x0="$2" -v y0="$3" -v x1="$4" -v y1="$5" -v test="$6" '
    { y = 600 - NR; if (y < y0 || y > y1) next
      for (x = x0; x <= x1; ++x) { b = $(3 * x + 1); g = $(3 * x + 2); r = $(3 * x + 3)
        if (test == "bright" && r + g + b > 150) ++n
        if (test == "sky" && b > r + 40 && b > 120) ++n
        if (test == "label" && r < 16 && g >= 24 && b >= 24 && g - b < 24 && b - g < 24) ++n } }
    END { print n + 0 }'
}
for shot in full small; do [ -f "D/$shot.bmp" ] || { echo "no $shot shot"; exit 1; }; done
sky=$(count D/full.bmp 53 57 342 316 sky)
ship=$(count D/full.bmp 457 57 746 316 bright)
smaller=$(count D/small.bmp 457 57 746 316 bright)
echo "photograph sky $sky, silhouette $ship, at 56 % size $smaller"
[ "$sky" -gt 5000 ] || { echo "the photograph does not show the sky"; exit 1; }
[ "$ship" -gt 2000 ] || { echo "no silhouette"; exit 1; }
awk -v a="$ship" -v b="$smaller" 'BEGIN {exit !(b > 200 && b < 0.7 * a)}' || { echo "the smaller size did not draw a smaller silhouette"; exit 1; }
label=$(count D/full.bmp 457 57 600 80 label)
stray=$(( $(count D/full.bmp 601 57 746 80 label) + $(count D/full.bmp 457 81 746 316 label) ))
echo "height label $label pixels, $stray elsewhere in the silhouette window"
[ "$label" -ge 100 ] || { echo "no height label over the silhouette"; exit 1; }
[ "$stray" -eq 0 ] || { echo "label colour outside the label"; exit 1; }
