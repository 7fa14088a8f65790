#!/bin/bash
# A saved game goes on exactly as the run that was never saved, off-screen on a copy of the sample
# install. A run saves at T ("--save-at"); the same command with "--load" of that file prints,
# after its "loaded" line, exactly the lines the first run printed after its "saved" line
# (platform and navigation reports, goals, combat log, the engine's and the game's hashes) at the
# same game times, and its later saves are the first run's byte for byte.
#   resume_run_test.sh BIN_DIR SAMPLE_DIR CASE
# CASE: keldran (Keldran at compression 16, turned at 100 s; "--hash" adds only its own lines,
# seeds 1 and 2 hash apart), skerry (a torpedo fired at the frigate, saved while it runs, hits
# after the load as it did), older (a save of the earlier layout loads as before).
source "$(dirname "$0")/../../tools/test-install.sh" "$1" "$2" resume
case=$3
fresh_install
cd "$dir"

# The lines a run printed after its first "saved" (or its "loaded") line, the end-of-run lines
# and later saves (each run names its own file) left out. The contacts' tracks are in: the
# stations' crews tick at their saved times and draw their saved numbers after a load. The
# hashes are checked apart (same_hashes): a run that was never loaded prints them from 0 s.
# With "notracks" the tracks are left out too (a save of the earlier layout holds no crews' timers).
after() {
  awk -v key="$2" -v notracks="$3" 'go && $1 != "frames" && $1 != "screenshot" && $1 != "saved" && $1 != "hash" && !($1 == "navobj" && $3 == 2) && !(notracks && $1 == "track"); $1 == key { go = 1 }' "$1"
}
# The loaded run's lines must be those of the saved run from the same point on, as many of them
# as the loaded run printed (it ends no later), and enough of them to span the check.
same_after() {
  after saved.txt saved "$2" >a.txt
  after loaded.txt loaded "$2" >b.txt
  [ "$(wc -l <b.txt)" -ge "$1" ] || { echo "only $(wc -l <b.txt) lines after the load"; tail loaded.err; exit 1; }
  cmp -s b.txt <(head -n "$(wc -l <b.txt)" a.txt) ||
    { echo "the loaded run differs from the saved run:"; diff <(head -n "$(wc -l <b.txt)" a.txt) b.txt | head -20; exit 1; }
  echo "$(wc -l <b.txt) lines after the load as the saved run's, to $(tail -1 b.txt | cut -c1-40)"
}
# The hashes after the load (the engine's world and every other section a save writes) are the
# saved run's, at every time both printed.
hashes_after() {
  awk -v key="$2" 'go && $1 == "hash"; $1 == key { go = 1 }' "$1"
}
same_hashes() {
  hashes_after saved.txt saved >ha.txt
  hashes_after loaded.txt loaded >hb.txt
  [ "$(wc -l <hb.txt)" -ge "$1" ] || { echo "only $(wc -l <hb.txt) hashes after the load"; exit 1; }
  cmp -s hb.txt <(head -n "$(wc -l <hb.txt)" ha.txt) ||
    { echo "the hashes after the load differ from the saved run's:"; diff <(head -n "$(wc -l <hb.txt)" ha.txt) hb.txt | head -6; exit 1; }
}
# Where a section of the Nth save a run made starts (its err file with a debug line per
# section's start).
section_at() {
  awk -v n="$2" -v name="$3" '
    /Save: section sides from byte/ { k++ }
    k == n && $0 ~ ("Save: section " name " from byte") { print $NF; exit }' "$1"
}
# Each station's block of that save, a line each: the station's id and the block's bytes.
station_blocks() {
  local start end
  start=$(section_at "$2" "$3" stations) end=$(section_at "$2" "$3" marks)
  [ -n "$end" ] || { echo "no stations' section for save $3 in $2"; exit 1; }
  od -An -tx1 -v -j "$start" -N $((end - start)) "$1" | tr -s ' \n' '  ' | awk '
    function byte(h) { return (index("0123456789abcdef", substr(h, 1, 1)) - 1) * 16 + index("0123456789abcdef", substr(h, 2, 1)) - 1 }
    function le(i) { return byte(b[i]) + 256 * (byte(b[i + 1]) + 256 * (byte(b[i + 2]) + 256 * byte(b[i + 3]))) }
    { n = split($0, b, " ") }
    END {
      p = 5
      for (k = le(1); k > 0 && p + 8 <= n + 1; --k) {
        id = le(p); len = le(p + 4); p += 8; line = ""
        for (i = 0; i < len; ++i) line = line b[p + i]
        print id, line
        p += len + 2
      }
    }'
}
# A save the loaded run made is the one the saved run made at the same time, byte for byte: every
# section came back whole (the mirrors from the entities' section, the sensor units, contacts,
# serials, timed orders, random generators, held messages, the shown station, the stations' and
# the ambience's timers, the mirrors' display phases, the plot's view). On a difference, the
# first section that differs and the stations whose blocks do.
same_save() {
  local saved=$1 nsaved=$2 loaded=$3 nloaded=$4 at name
  station_blocks "$saved" saved.err "$nsaved" >blocks-saved.txt
  [ "$(wc -l <blocks-saved.txt)" -ge 10 ] || { echo "only $(wc -l <blocks-saved.txt) stations' blocks in $saved"; exit 1; }
  cmp -s "$saved" "$loaded" && return
  at=$(cmp "$saved" "$loaded" | awk '{ sub(",", "", $5); print $5 - 1; exit }')
  name=$(awk -v n="$nsaved" -v at="$at" '
    /Save: section sides from byte/ { k++ }
    k == n && /Save: section .* from byte/ && $NF <= at + 0 { name = $(NF - 3) }
    END { print name }' saved.err)
  echo "the loaded run's $loaded differs from the saved run's $saved from byte $at, in the section $name"
  station_blocks "$loaded" loaded.err "$nloaded" >blocks-loaded.txt
  diff blocks-saved.txt blocks-loaded.txt | cut -c1-60
  exit 1
}
game() {
  local out=$1
  shift
  "$bin/Velmora" --fixed-step 50 "$@" >"$out" 2>"${out%.txt}.err" || { echo "status $? for $out"; tail -5 "${out%.txt}.err"; exit 1; }
}

case $case in
keldran)
  keldran=(--mission Keldran.ms -seed 5 --order 1,1030,0 --order 1,1030,0 --order 1,1030,0 --order 1,1030,0
    --order 100,1100,0 --order 130,7200,90 --report 10 --nav-report 30 --combat-log)
  game saved.txt "${keldran[@]}" --frames 420 --hash 10 --save-at 60 a.mss --save-at 61 d.mss --save-at 75 f.mss --debugoutput
  read -r _ file t < <(grep '^saved a.mss ' saved.txt)
  [ -n "$t" ] && [ -s a.mss ] || { echo "no save at 60 s:"; grep -e '^saved' -e failed saved.txt saved.err; exit 1; }
  cp install/replay.dat saved-replay.dat
  # The header, then markers after it (1560), the side relations (1578), the sound speed
  # profile (2292) and the goal clock with the state block (3142).
  for m in 1560 1578 2292 3142; do
    [ "$(od -An -tx1 -j "$m" -N 2 a.mss | tr -d ' ')" = e025 ] || { echo "no marker at $m"; exit 1; }
  done
  # The game time at the save is the state block's (2574); the goal clock (2294) stands at most
  # 0.5 s before it.
  block=$(od -An -tf8 -j 2574 -N 8 a.mss | tr -d ' ')
  awk -v a="$block" -v b="$t" 'BEGIN { exit !(a + 0 == b + 0 || (a - b) ^ 2 < 1e-6) }' || { echo "block time $block, saved $t"; exit 1; }
  goals=$(od -An -tf8 -j 2294 -N 8 a.mss | tr -d ' ')
  awk -v g="$goals" -v b="$t" 'BEGIN { exit !(g <= b + 1e-6 && g > b - 0.5) }' || { echo "goal clock $goals, saved $t"; exit 1; }
  game loaded.txt "${keldran[@]}" --frames 300 --hash 10 --save-at 60 a.mss --save-at 61 e.mss --save-at 75 g.mss --debugoutput --load a.mss
  grep -q "^loaded a.mss $t$" loaded.txt || { echo "no loaded line for $t:"; head -3 loaded.txt; tail -3 loaded.err; exit 1; }
  # What the fresh start of the loaded mission did goes unreported: nothing comes before the load.
  [ "$(head -1 loaded.txt)" = "loaded a.mss $t" ] || { echo "lines before the load:"; sed '/^loaded/q' loaded.txt | head -5; exit 1; }
  same_after 30
  same_hashes 20
  same_save d.mss 2 e.mss 1
  same_save f.mss 3 g.mss 2
  # The replay section holds the replay recorded up to the save (its length, its bytes, a
  # marker): the loaded run's replay.dat starts with it, as the saved run's does.
  start=$(awk '/Save: section replay from byte/ { print $NF; exit }' saved.err)
  [ -n "$start" ] || { echo "no replay section in the save"; exit 1; }
  length=$(od -An -td4 -j "$start" -N 4 a.mss | tr -d ' ')
  [ "$length" -gt 552 ] && [ "$(od -An -tx1 -j $((start + 4 + length)) -N 2 a.mss | tr -d ' ')" = e025 ] ||
    { echo "the replay's section: $length bytes at $start"; exit 1; }
  cmp -s -n "$length" saved-replay.dat <(tail -c +$((start + 5)) a.mss) || { echo "the save's replay is not the saved run's"; exit 1; }
  cmp -s -n "$length" saved-replay.dat install/replay.dat || { echo "the loaded run's replay.dat does not go on from the save's"; exit 1; }
  # And it goes on as the saved run's: every record up to its own end (the mission's end, written
  # when the loaded run stops earlier) is the saved run's, byte for byte.
  "$bin/replayprobe" install/replay.dat records >records.txt || { echo "the loaded run's replay.dat does not read"; exit 1; }
  read -r _ end kind _ < <(tail -1 records.txt)
  [ "$kind" = 9 ] && [ "$end" -gt "$length" ] || { echo "the loaded run's replay ends with record $kind at $end"; exit 1; }
  cmp -s -n "$end" saved-replay.dat install/replay.dat || { echo "the loaded run's replay.dat is not the saved run's"; cmp saved-replay.dat install/replay.dat; exit 1; }
  # A file cut at the header, the state block, the engine's world or the last section, or no
  # file at all: the load is refused with the reason and the byte, status 1, no crash.
  size=$(stat -c %s a.mss)
  # A file given to --load that does not read: status 1, the reason and the byte, no load.
  refused() {
    "$bin/Velmora" --fixed-step 50 --frames 100 --load "$1" >cut.txt 2>cut.err
    status=$?
    [ "$status" = 1 ] && grep -aq "^load failed $1: .* at byte [0-9]*$" cut.err ||
      { echo "$2: status $status"; grep -a "load failed" cut.err; exit 1; }
    ! grep -q '^loaded ' cut.txt || { echo "$2 was loaded"; exit 1; }
  }
  for cut in 100 2000 5000 $((size - 3)) missing; do
    if [ "$cut" = missing ]; then f=missing.mss; else f=cut$cut.mss; head -c "$cut" a.mss >"$f"; fi
    refused "$f" "a save cut at $cut"
  done
  # A changed marker (those of the fixed sections, the replay's, the last one) or a changed byte
  # of the engine's world: refused as a cut file is, with the byte where the reading stood.
  world=$(LC_ALL=C grep -obUa BMSV a.mss | head -1 | cut -d: -f1)
  for change in 1578 2292 3142 $((start + 4 + length)) $((size - 2)) $((world + 200)); do
    f=changed$change.mss
    cp a.mss "$f"
    printf '\x5a' | dd of="$f" bs=1 seek="$change" conv=notrunc 2>/dev/null
    refused "$f" "a save changed at $change"
  done
  # The first timed order filed under a group that is not its kind's, or of a kind no event has,
  # and the replay's length running past its section: refused, naming the section.
  orders=$(awk '/Save: section orders from byte/ { print $NF; exit }' saved.err)
  [ "$(od -An -td4 -j "$orders" -N 4 a.mss | tr -d ' ')" -gt 0 ] || { echo "no timed orders in the save"; exit 1; }
  for place in 4 8; do
    cp a.mss order$place.mss
    printf '\x09' | dd of=order$place.mss bs=1 seek=$((orders + place)) conv=notrunc 2>/dev/null
    refused order$place.mss "a timed order changed at $place"
    grep -aq "the timed orders cannot be read: a timed order of no group and kind the game has at byte $((orders + 12))$" cut.err ||
      { echo "the timed order changed at $place was not refused where it stands:"; grep -a "load failed" cut.err; exit 1; }
  done
  longer=$((length + 2))
  cp a.mss replay.mss
  printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $((longer & 255)) $((longer >> 8 & 255)) $((longer >> 16 & 255)) $((longer >> 24 & 255)))" |
    dd of=replay.mss bs=1 seek="$start" conv=notrunc 2>/dev/null
  refused replay.mss "a replay longer than its section"
  grep -aq "the replay's section cannot be read: the replay runs past its section" cut.err ||
    { echo "the replay past its section was not named:"; grep -a "load failed" cut.err; exit 1; }
  # Without --hash the run prints the same lines less the hashes.
  game plain.txt "${keldran[@]}" --frames 420
  cmp -s <(grep -v -e '^hash ' -e '^saved ' saved.txt) <(grep -v '^saved ' plain.txt) ||
    { echo "--hash changed other lines:"; diff <(grep -v -e '^hash ' -e '^saved ' saved.txt) plain.txt | head; exit 1; }
  # Seeds 1 and 2 start the same mission differently: their hashes part by 60 s.
  game seed1.txt --mission Keldran.ms -seed 1 --frames 1300 --hash 10
  game seed2.txt --mission Keldran.ms -seed 2 --frames 1300 --hash 10
  [ "$(grep -c '^hash ' seed1.txt)" -ge 6 ] || { echo "too few hash lines:"; cat seed1.txt; exit 1; }
  parted=$(paste -d' ' <(grep '^hash ' seed1.txt) <(grep '^hash ' seed2.txt) | awk '$3 != $7 || $4 != $8 { print $2; exit }')
  awk -v p="$parted" 'BEGIN { exit !(p != "" && p <= 60) }' || { echo "seeds 1 and 2 hash alike up to 60 s (parted at '$parted')"; exit 1; }
  echo "seeds 1 and 2 part at $parted s"
  ;;
skerry)
  fire=(--mission Skerry.ms --crew firecontrol,100 --combat-log --report 5 --select 20,9090,14198,2 --press 21,9090,14103,0
    --order 30,563617708,0 --order 52,1030,0 --order 52,1030,0 --hash 10)
  game saved.txt "${fire[@]}" --frames 2400 --save-at 50 a.mss --save-at 51 d.mss --save-at 70 f.mss --debugoutput
  grep -q '^launch ' saved.txt || { echo "no torpedo launched before the save:"; grep -e '^saved' -e '^launch' saved.txt; exit 1; }
  launch=$(awk '$1 == "launch" { print $2; exit }' saved.txt)
  awk -v l="$launch" 'BEGIN { exit !(l < 50) }' || { echo "the torpedo left at $launch s, after the save"; exit 1; }
  game loaded.txt "${fire[@]}" --frames 1300 --save-at 50 a.mss --save-at 51 e.mss --save-at 70 g.mss --debugoutput --load a.mss
  same_after 60
  same_hashes 20
  # The contact keeps its serial, the torpedo's mirror (made from the entities' section) its own,
  # and the fire control keeps its tubes and its crew's ticks; the saves after the load are the
  # saved run's.
  same_save d.mss 2 e.mss 1
  same_save f.mss 3 g.mss 2
  # The torpedo, saved while it ran, hits the frigate after the load as it did in the saved run.
  grep -q '^damage ' b.txt || { echo "no hit after the load:"; grep -e '^damage' -e '^removed' a.txt b.txt; exit 1; }
  ;;
older)
  # A save of the earlier layout (Skerry at 2 s under seed 3, written before the owners' sections:
  # the state block after the header's marker, then the engine's world and the game's own
  # sections) still loads as it did: after its "loaded" line the run prints what the run that
  # was never saved printed after 2 s.
  cp "$(dirname "$0")/SavedGameFile_corpus/skerry_older.mss" older.mss
  skerry=(--mission Skerry.ms -seed 3 --report 5)
  # The loaded run starts at 2 s: the saved run goes on further, so the loaded one's lines are
  # a part of its.
  game saved.txt "${skerry[@]}" --frames 480 --save-at 2 unused.mss
  game loaded.txt "${skerry[@]}" --frames 400 --load older.mss
  grep -q '^loaded older.mss 2.000$' loaded.txt || { echo "the older save was not loaded:"; head -3 loaded.txt; tail -3 loaded.err; exit 1; }
  same_after 9 notracks
  ;;
*)
  echo "unknown case $case"
  exit 2
  ;;
esac
