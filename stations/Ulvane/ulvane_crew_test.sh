#!/bin/bash
# The broadband station's crew switch in the sonar mission, off-screen on a copy of the sample
# install, with the sonar crew off: left alone, the cursor bearing read-out (11101) stays where it
# was shown; pressed at 8 s, the switch puts the crew on and the cursor moves from contact to
# contact, as it does with the crew on from the start.
source "$(dirname "$0")/../../tools/test-install.sh" "$1" "$2" ulvanecrew
fresh_install
cd "$dir"
for run in alone pressed; do
  press=()
  [ "$run" = pressed ] && press=(--press 8,9040,11610,0)
  "$bin/Velmora" --mission Maren.ms --frames 1400 --fixed-step 50 --crew sonar,off --readouts --press 5,9040,0,0 \
    "${press[@]}" >"$run.txt" 2>err.txt || { echo "$run: status $?"; cat err.txt; exit 1; }
done
moves() { awk '$1 == "readout" && $3 == 9040 && $4 == 11101 { if (n++ && $5 != last) ++m; last = $5 } END { print m + 0 }' "$1"; }
alone=$(moves alone.txt) pressed=$(moves pressed.txt)
echo "cursor moves: $alone left alone, $pressed after the switch"
[ "$alone" = 0 ] && [ "$pressed" -ge 2 ] || { grep 'readout [^ ]* 9040 11101' pressed.txt | head; exit 1; }
