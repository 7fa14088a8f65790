#!/bin/bash
# The classify dialog in Keldran, off-screen on a copy of the sample install: opened by its order
# over the first contact, a click on the list's first row, the high-confidence and threat buttons
# and OK; the next report names the platform chosen, confidence 2 and alliance 1.
source "$(dirname "$0")/../../tools/test-install.sh" "$1" "$2" classify
fresh_install
cd "$dir"

# The dialog sits at (125, 30): the first row at (145, 70), high at (305, 455), threat at (495, 455),
# OK at (626, 502).
printf '%s\n' "5000 down 145 70" "5050 up 145 70" "5300 down 305 455" "5350 up 305 455" \
  "5600 down 495 455" "5650 up 495 455" "5900 down 626 502" "5950 up 626 502" >ev.txt
"$bin/Velmora" --mission Keldran.ms --frames 260 --fixed-step 50 --order 1,1100,0 --order 2,8023,0 --report 5 --events ev.txt \
  >out.txt 2>err.txt || { echo "status $?"; tail -20 err.txt; exit 1; }
line=$(awk '$1 == "classified"' out.txt | head -1)
[ -n "$line" ] || { echo "no contact was classified:"; grep '^track' out.txt; exit 1; }
echo "$line"
# classified T LABEL ENTITY OBJECT CONFIDENCE ALLIANCE
read -r _ _ _ entity object confidence alliance <<<"$line"
[ "$entity" -ge 0 ] && [ "$object" -ge 0 ] || { echo "no platform was written"; exit 1; }
[ "$confidence" = 2 ] && [ "$alliance" = 1 ] || { echo "confidence $confidence, alliance $alliance; wanted 2 and 1"; exit 1; }
# Only the one contact was classified.
[ "$(awk '$1 == "classified"' out.txt | awk '{print $3}' | sort -u | wc -l)" = 1 ] || { echo "more than one contact classified"; exit 1; }
echo "ok"
