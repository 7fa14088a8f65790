#!/usr/bin/env bash
# The weapon loadout screen off-screen on a copy of the sample install ("--loadout SSX9").
#   loadout_run_test.sh BIN_DIR SAMPLE_DIR CASE
# CASE: show (the screen with the station over it), ok (Return keeps the loadout: the file is
# written again and holds the same inventory) or cancel (Escape leaves the file's bytes alone).
set -u
bin=$1 sample=$2 case=$3
dir=$PWD/loadout_$case
rm -rf "$dir"
mkdir -p "$dir"
cp -r "$sample" "$dir/install"
export VELMORA_SETTINGS=$dir/settings.reg
"$bin/installsettings" "$dir/install" >/dev/null || exit 2
[ -f "$dir/install/halvorine.ini" ] && sed -i 's/^\.SkipMovies .*/.SkipMovies  Yes/' "$dir/install/halvorine.ini"
cd "$dir"
lod=install/SSX9_Player.lod
cp "$lod" before.lod
# The pixel bytes of a screenshot take more than two values.
not_flat() { [ "$(tail -c +55 "$1" | od -An -tx1 -v | tr -s ' ' '\n' | sort -u | wc -l)" -gt 3 ]; }
run() {
  "$bin/Velmora" --loadout SSX9 --frames "$1" --fixed-step 50 --dump-dir D --events events.txt --debugoutput >out.txt 2>err.txt ||
    { echo "status $?"; cat err.txt; exit 1; }
}
case $case in
show)
  : >events.txt
  run 40
  [ "$(stat -c %s D/screen20.bmp 2>/dev/null)" = 1440054 ] || { echo "no screen20.bmp"; cat out.txt err.txt; exit 1; }
  not_flat D/screen20.bmp || { echo "screen20.bmp is one flat colour"; exit 1; }
  grep -q "Loaded DLL: Ordwain.DLL with Unique ID: 9150" err.txt || { echo "the station did not load:"; cat err.txt; exit 1; }
  cmp -s "$lod" before.lod || { echo "showing the screen changed the loadout"; exit 1; }
  ;;
ok)
  echo "1000 key Return" >events.txt
  touch -d '2000-01-01' "$lod"
  run 60
  [ "$lod" -nt before.lod ] || { echo "OK did not write the loadout"; exit 1; }
  "$bin/loadout" print before.lod >a.txt && "$bin/loadout" print "$lod" >b.txt || { echo "loadout print failed"; exit 1; }
  diff a.txt b.txt || { echo "OK changed the inventory"; exit 1; }
  grep -q "screenshot D/screen03.bmp" out.txt || { echo "OK did not return to the menu"; cat out.txt; exit 1; }
  ;;
cancel)
  echo "1000 key Escape" >events.txt
  run 60
  cmp "$lod" before.lod || { echo "Cancel changed the loadout"; exit 1; }
  grep -q "screenshot D/screen03.bmp" out.txt || { echo "Cancel did not return to the menu"; cat out.txt; exit 1; }
  ;;
*) echo "unknown case $case"; exit 2 ;;
esac
echo "loadout $case ok"
