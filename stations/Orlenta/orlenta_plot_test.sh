#!/bin/bash
# The target display's navigation plot in Skerry, off-screen on a copy of the sample install: the
# plot opens on the own ship, so a click on its centre picks her (the station hears her platform
# id, 1), and a click on empty water in its corner picks nothing.
source "$(dirname "$0")/../../tools/test-install.sh" "$1" "$2" orlentaplot
fresh_install
cd "$dir"

# The plot stands at (110, 65), 292 pixels square, on the 800 x 600 screen.
cx=256 cy=211 ex=120 ey=75
click() { printf '%s\n' "$1 move $2 $3" "$(($1 + 50)) down $2 $3" "$(($1 + 100)) up $2 $3"; }
{ click 9000 $cx $cy; click 11000 $ex $ey; } >ev.txt
"$bin/Velmora" --mission Skerry.ms --frames 320 --fixed-step 50 --press 5,9090,0,0 --plot-log --events ev.txt \
  --dump-dir D --snapshot 8,plot >out.txt 2>err.txt || { echo "status $?"; tail -20 err.txt; exit 1; }
grep '^plot ' out.txt
# After the own ship's pick, the empty water's.
awk '$1 == "plot" && $3 == 145075 && $4 == 1 { own = NR } $1 == "plot" && $3 == 14003 && $4 == 0 && own { nothing = NR }
  END { exit !(own && nothing > own) }' out.txt || { echo "no pick of the own ship (145075 1) followed by one of nothing (14003 0)"; exit 1; }
[ -f D/plot.bmp ] || { echo "no dump of the target display"; exit 1; }
