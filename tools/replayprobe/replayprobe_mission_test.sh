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
# Skerry with the fire control's crew: its contact takes solutions (and is renamed from the
# sensor's letter to the fire control's); played back at each report time it stands at its
# "track" line's solution dead-reckoned (speeds in the game's knots of 2,000 yards; the line
# rounds the solution's time to 0.1 s, so the tolerance takes in what that moves the contact),
# under the label the run gave it.
"$bin/Velmora" --mission Skerry.ms --frames 800 --fixed-step 50 --report 5 --crew firecontrol,100 >skerry.txt 2>skerry.err ||
  { echo "Skerry: status $?"; tail -5 skerry.err; exit 1; }
solutions=0
for t in 10 15 20 25 30; do
  grep -E "^track $t\.0 " skerry.txt | awk '$5 > 0 { print $3, $5, $8, $9, $10, $11 }' | sort >tracks.txt
  "$bin/replayprobe" install/replay.dat until "$t" print |
    awk '$1 == "object" && $3 == 2 && $8 == 0 { l = $NF; gsub(/"/, "", l); print l, $4, $5 }' | sort >contacts.txt
  solutions=$((solutions + $(wc -l <tracks.txt)))
  join tracks.txt contacts.txt | awk -v t="$t" 'NF == 8 {
      n++; v = $4 * 2000 * 0.9144 / 3600; a = $3 * atan2(0, -1) / 180
      x = $5 + sin(a) * v * (t - $2); y = $6 + cos(a) * v * (t - $2)
      d = sqrt((x - $7) ^ 2 + (y - $8) ^ 2)
      if (d > 1 + v * 0.05 + 0.1) { print "at " t " s contact " $1 " solved at " x, y " played at " $7, $8; bad = 1 } }
      END { exit bad }' || exit 1
  [ "$(join tracks.txt contacts.txt | wc -l)" = "$(wc -l <tracks.txt)" ] ||
    { echo "contacts with a solution missing in the replay at $t s (or under another label):"; cat tracks.txt contacts.txt; exit 1; }
done
[ "$solutions" -ge 4 ] || { echo "only $solutions contact solutions in Skerry's reports"; grep '^track' skerry.txt | head; exit 1; }
echo "replayprobe mission ok: $(wc -l <records.txt) records, $(wc -l <report.txt) platforms where the run had them, $solutions contact solutions where the tracks had them"
