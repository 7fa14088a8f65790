#!/usr/bin/env bash
# The weapon loadout screen off-screen on a copy of the sample install ("--loadout SSX9").
#   loadout_run_test.sh BIN_DIR SAMPLE_DIR CASE
# CASE: show (the screen with the station over it), ok (Return keeps the loadout: the file is
# written again and holds the same inventory), cancel (Escape leaves the file's bytes alone) or
# vls (the launch cells' tab shows the boat's six cells with their load and nothing of the six
# it lacks, and neither tab's picture has an empty well).
set -u
bin=$1 sample=$2 case=$3
source "$(dirname "$0")/../../tools/test-install.sh" helpers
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
vls)
  # The tab button VLS (25, 170).
  printf '%s\n' "1500 move 41 180" "1550 down 41 180" "1600 up 41 180" >events.txt
  run 60
  [ -f D/screen20.bmp ] && [ -f D/last.bmp ] || { echo "no loadout screen"; cat out.txt; exit 1; }
  # Per combo row r at y 100 + 35 r: how wide its reddish text runs (a weapon's name 60 or more
  # pixels), and how many pixels of the row's place (the number box and the combo) are not the
  # dark ground.
  awk 'BEGIN { for (r = 0; r < 12; ++r) for (x = 145; x <= 365; x += 1) for (dy = 3; dy <= 17; dy += 2) print x, 100 + 35 * r + dy, r }' |
    pixels D/last.bmp | awk '
      { r = $3; if ($1 >= 168 && $1 <= 340 && $4 > 120 && $5 < 80 && $6 < 80) { if (!(r in lo)) lo[r] = $1; hi[r] = $1 } }
      $4 + $5 + $6 > 150 { lit[r]++ }
      END { for (r = 0; r < 12; ++r) print r, (r in lo) ? hi[r] - lo[r] : 0, lit[r] + 0 }' >rows.txt
  cat rows.txt
  awk '$1 < 6 && $2 < 40 { print "cell " $1 + 1 " names no weapon"; bad = 1 }
       $1 >= 6 && $3 > 0 { print "row " $1 + 1 " of a cell the boat lacks shows " $3 " pixels"; bad = 1 }
       END { exit bad }' rows.txt || exit 1
  # The lamps of the cells the boat lacks (the block's third and fourth columns of its second row)
  # leave the well dark.
  lamps=$(awk 'BEGIN { for (x = 573; x <= 613; ++x) for (y = 203; y <= 217; ++y) print x, y }' | pixels D/last.bmp |
    awk '$3 > 120 { n++ } END { print n + 0 }')
  [ "$lamps" = 0 ] || { echo "lamps of cells the boat lacks show ($lamps pixels)"; exit 1; }
  # Above the lamps each tab's picture is its plain face: no dark well with nothing in it.
  for shot in "D/last.bmp 425 735 95 145" "D/screen20.bmp 435 725 95 205"; do
    set -- $shot
    dark=$(awk -v x0=$2 -v x1=$3 -v y0=$4 -v y1=$5 'BEGIN { for (x = x0; x <= x1; x += 2) for (y = y0; y <= y1; y += 2) print x, y }' |
      pixels "$1" | awk '$3 + $4 + $5 < 150 { n++ } END { print n + 0 }')
    [ "$dark" = 0 ] || { echo "$1: an empty dark well in the picture ($dark pixels)"; exit 1; }
  done
  ;;
*) echo "unknown case $case"; exit 2 ;;
esac
echo "loadout $case ok"
