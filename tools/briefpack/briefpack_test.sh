#!/bin/bash
# briefpack_test.sh BRIEFPACK SCENARIO_DIR select|pack [ARCHIVE AGG]
# select: KeldranBrief's slides: 0 always; 1 while goal 0 is not achieved; 2 when the mission
# holds entity record 130; a package's platform slides by what is known of the platform. Bad
# names, a missing package and a file that is no player record are refused.
# pack: a package of three slides packed from its work folder: the index archive holds the
# contents, the pictures and the texts that are not empty, the aggregate archive the audio; a
# missing file is reported and the rest packed; the packed package reads back as it was listed.
briefpack=$1 folder=$2 case=${3:-select}
if [ "$case" = pack ]; then
  archive=$4 agg=$5
  dir=$PWD/briefpack_pack
  rm -rf "$dir" && mkdir -p "$dir/Sample" && cd "$dir" || exit 2
  printf '3 Sample 1 Brief\na.bmp a0.wav -1 -1 -1 0 100 420 600 150\nb.bmp b1.wav 2 0 -1 1 0 0 0 0\nc.bmp gone.wav 3 130 -1 0 0 0 0 0\n' >Sample/briefcontents.txt
  printf 'BMa' >Sample/a.bmp; printf 'BMbb' >Sample/b.bmp; printf 'Sail at once.' >Sample/a0.txt; : >Sample/b1.txt
  printf 'RIFFa' >Sample/a0.wav; printf 'RIFFbb' >Sample/b1.wav; printf 'stray' >Sample/notes.txt
  "$briefpack" pack Sample/briefcontents.txt out >out.txt || { echo "status $?"; cat out.txt; exit 1; }
  grep -qx 'Sample/a.bmp --> a.bmp' out.txt && grep -qx 'Sample/b1.wav --> b1.wav' out.txt || { echo "copies not reported:"; cat out.txt; exit 1; }
  grep -qx 'briefpack: c.bmp is missing' out.txt && grep -qx 'briefpack: gone.wav is missing' out.txt || { echo "missing files not reported:"; cat out.txt; exit 1; }
  members=$("$archive" list out/Sample.ndx | awk '{print $1}' | sort | tr '\n' ' ')
  [ "$members" = "a.bmp a0.txt b.bmp briefcontents.txt " ] || { echo "index archive holds: $members"; exit 1; }
  audio=$("$agg" list out/Sample.agg | awk '{print $1}' | sort | tr '\n' ' ')
  [ "$audio" = "a0.wav b1.wav " ] || { echo "aggregate archive holds: $audio"; exit 1; }
  [ "$("$agg" cat out/Sample.agg b1.wav)" = RIFFbb ] || { echo "b1.wav not packed whole"; exit 1; }
  [ "$("$archive" cat out/Sample.ndx a0.txt)" = "Sail at once." ] || { echo "a0.txt not packed whole"; exit 1; }
  got=$("$briefpack" select Sample --folder out | awk '$1 == "slide" { s = s (s ? " " : "") $2 " " $3 " " $4 } END { print s }')
  [ "$got" = "0 a.bmp a0.wav 1 b.bmp b1.wav" ] || { echo "the packed package reads as: $got"; exit 1; }
  "$briefpack" pack briefcontents.txt out >/dev/null 2>&1 && { echo "a list outside a package folder was packed"; exit 1; }
  echo ok
  exit 0
fi
shown() { "$briefpack" select KeldranBrief --folder "$folder" "$@" | awk '$1 == "slide" { s = s (s ? " " : "") $2 } END { print s }'; }
check() {
  local expected=$1; shift
  local got; got=$(shown "$@")
  [ "$got" = "$expected" ] || { echo "briefpack select $*: slides '$got', expected '$expected'"; exit 1; }
}
check "0 1 2" --mission Keldran.ms
check "0 2" --mission Keldran.ms --achieved 0
check "0 1"
"$briefpack" select KeldranBrief --folder "$folder" | grep -qx "slides 2" || { echo "no slides count line"; exit 1; }
# Platform slides of Entity record 130 (Brenn in Keldran): always, in the mission, destroyed (or
# never met), still alive.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/Fleet" "$tmp/out"
printf '4 Fleet 1 Brief\nall.bmp - -1 -1 -1 0 0 0 0 0\nin.bmp - 3 130 3 0 0 0 0 0\ndead.bmp - 3 130 3 3 0 0 0 0\nalive.bmp - 3 130 3 4 0 0 0 0\n' >"$tmp/Fleet/briefcontents.txt"
for p in all in dead alive; do printf BM >"$tmp/Fleet/$p.bmp"; done
"$briefpack" pack "$tmp/Fleet/briefcontents.txt" "$tmp/out" >/dev/null || { echo "the platform package was not packed"; exit 1; }
cp "$folder/Keldran.ms" "$folder/Patrol.cam" "$tmp/out/" || exit 2
fleet() {
  local expected=$1; shift
  local got; got=$("$briefpack" select Fleet --folder "$tmp/out" "$@" | awk '$1 == "slide" { s = s (s ? " " : "") $2 } END { print s }')
  [ "$got" = "$expected" ] || { echo "briefpack select Fleet $*: slides '$got', expected '$expected'"; exit 1; }
}
fleet "0 1 2" --mission Keldran.ms
fleet "0 1 3" --mission Keldran.ms --alive 130
fleet "0 1 2" --mission Keldran.ms --dead 130
fleet "0 2" --dead 130
fleet "0 2" --alive 131
"$briefpack" select Fleet --folder "$tmp/out" --log "$tmp/out/Keldran.ms" >/dev/null 2>&1 && { echo "--log was taken without --campaign"; exit 1; }
"$briefpack" select Fleet --folder "$tmp/out" --log "$tmp/out/Keldran.ms" --campaign Patrol.cam >/dev/null 2>&1 &&
  { echo "a mission file was read as a player record"; exit 1; }
"$briefpack" select NoSuchBrief --folder "$folder" >/dev/null 2>&1 && { echo "a missing package was read"; exit 1; }
"$briefpack" select ../KeldranBrief --folder "$folder" >/dev/null 2>&1 && { echo "a path was taken as a package"; exit 1; }
"$briefpack" select KeldranBrief --folder "$folder" --achieved x >/dev/null 2>&1 && { echo "a bad goal number was taken"; exit 1; }
echo ok
