#!/bin/bash
# The under-ice camera in a mission, off-screen on a copy of the sample install: in Vesk, under
# the March floes (0.7 to 1.8 m), the station shown at 2 s paints the ice overhead in its blues
# (blue 89 to 230, green 14 to 36, no red) over the whole 40 x 40 cell field of its picture.
source "$(dirname "$0")/../../tools/test-install.sh" "$1" "$2" glimmarkice
fresh_install
cd "$dir"
"$bin/Velmora" --mission Vesk.ms --frames 200 --fixed-step 50 --press 2,9200,0,0 --snapshot 6,icecam --dump-dir D >out.txt 2>err.txt ||
  { echo "status $?"; tail -20 err.txt; exit 1; }
[ -f D/icecam.bmp ] || { echo "no dump of the camera"; exit 1; }
# Every eighth pixel of the cells (243..522, 90..329 on the screen) by its colour.
for y in $(seq 92 8 326); do for x in $(seq 245 8 520); do echo "$x $y"; done; done |
  pixels D/icecam.bmp | awk '
    { n++; if ($5 > 60 && $5 > $4 && $3 < 30) ice++; if ($3 > 60) red++ }
    END { printf "%d of %d samples ice blue, %d red\n", ice, n, red; exit !(n > 0 && ice >= 0.9 * n && red == 0) }'
