#!/bin/bash
# The radar mast goes up on its switch alone, the range switch untouched: in Skerry, off-screen on
# a copy of the sample install, the switch at 2 s hands the routers the raise order for the mast.
source "$(dirname "$0")/../../tools/test-install.sh" "$1" "$2" radarmast
fresh_install
cd "$dir"
"$bin/Velmora" --mission Skerry.ms --frames 200 --fixed-step 50 --station-log --press 2,9120,13500,1 >out.txt 2>err.txt ||
  { echo "status $?"; tail -20 err.txt; exit 1; }
grep '^action [0-9.]* 9120 ' out.txt
grep -q '^action [0-9.]* 9120 13500 ' out.txt || { echo "no raise order from the radar station"; exit 1; }
