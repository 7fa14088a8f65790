#!/bin/bash
# Keldran run headless on a copy of the sample install records "replay.dat"; played back by
# replayprobe, every platform stands where the run's reports had it (within 1 m and 0.5 degrees),
# the boat's turn at 1 s included, and the file ends with the mission's end.
set -u
source "$(dirname "$0")/../test-install.sh" "$1" "$2" replaymission
fresh_install
cd "$dir" || exit 2
SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "$bin/Velmora" --mission Keldran.ms --frames 400 --fixed-step 100 --report 10 \
  --order 1,7200,45 >out.txt 2>err.txt || { echo "status $?"; tail -20 err.txt; exit 1; }
[ -s install/replay.dat ] || { echo "no replay.dat"; exit 1; }
"$bin/replayprobe" install/replay.dat records >records.txt || { echo "the replay does not read:"; tail -2 records.txt; exit 1; }
[ "$(tail -1 records.txt | awk '{print $3}')" = 9 ] || { echo "the replay does not end with the mission's end"; tail -2 records.txt; exit 1; }
for t in 10 20 30; do
  # Reports: T ID ... X Y Z COURSE KNOTS "NAME"; the replay names its objects by serial, so both by name.
  grep -E "^$t\.0 [0-9]" out.txt | awk '{n = $0; sub(/^[^"]*/, "", n); print n, $5, $6, $8}' | sort >report.txt
  "$bin/replayprobe" install/replay.dat until "$t" print | awk '$1 == "object" && ($3 <= 1 || $3 == 3) {
      n = $0; sub(/^[^"]*/, "", n); sub(/ "[^"]*"$/, "", n); print n, $4, $5, $6 }' | sort >played.txt
  [ "$(wc -l <report.txt)" -ge 5 ] || { echo "only $(wc -l <report.txt) reports at $t s"; exit 1; }
  join report.txt played.txt | awk -v t="$t" 'NF == 7 { n++; d = ($2 - $5) ^ 2 + ($3 - $6) ^ 2; a = $4 - $7; if (a < 0) a = -a; if (a > 180) a = 360 - a
      if (d > 1 || a > 0.5) { print "at " t " s " $1 " reported " $2, $3, $4 " played " $5, $6, $7; bad = 1 } }
      END { exit bad || n == 0 }' || exit 1
  [ "$(join report.txt played.txt | wc -l)" = "$(wc -l <report.txt)" ] || { echo "platforms missing in the replay at $t s:"; cat report.txt played.txt; exit 1; }
done
echo "replayprobe mission ok: $(wc -l <records.txt) records, $(wc -l <report.txt) platforms where the run had them"
