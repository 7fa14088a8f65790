#!/bin/bash
# The mission's radio traffic in the radio room, off-screen on a copy of the sample install. On
# Keldran two goals fire at the start with texts for the radio; the boat is ordered to periscope
# depth at 1 s. With the radio mast raised at 2 s both texts reach the room (action 13630 from the
# station) in the order they fired, once each; with the mast left down none does.
source "$(dirname "$0")/../../tools/test-install.sh" "$1" "$2" radiotraffic
fresh_install
for run in up,13640 down,0; do
  (cd "$dir/install" && "$bin/Velmora" --mission Keldran.ms --frames 600 --fixed-step 50 --station-log \
    --press 1,9140,13766,0 --press "2,9110,${run#*,},0" >"$dir/${run%,*}.txt" 2>&1) ||
    { echo "${run%,*}: status $?"; tail -20 "$dir/${run%,*}.txt"; exit 1; }
done
grep ' 9110 13630 ' "$dir/up.txt"
lines=$(grep ' 9110 13630 ' "$dir/up.txt" | sed -n 's/.* data="\(.*\)" pointer=.*/\1/p')
expected=$'Take station in the Keldran Sea.\nFind the Sarnian submarine before noon.'
[ "$lines" = "$expected" ] || { echo "the radio room did not get the two messages in order, once each"; exit 1; }
if grep -q ' 9110 13630 ' "$dir/down.txt"; then
  echo "traffic came in with the radio mast down"
  exit 1
fi
echo "two messages with the mast up, none with it down"
