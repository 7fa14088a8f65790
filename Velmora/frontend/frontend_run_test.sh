#!/usr/bin/env bash
# The mission selection off-screen on a copy of the sample install, a player named Tester.
#   frontend_run_test.sh BIN_DIR SAMPLE_DIR CASE
# CASE: classchoice (Training, the class box's second boat for Drill's open class, and the mission
# starts with that boat), pictures (the first single mission's depth chart with the player's boat
# in yellow, and the class's picture), save (the escape menu's Save, through the save dialog,
# writes "MISSION 1.mss" of a mission started from the menus with the description typed; the
# saved game, chosen from the Saved list under another seed, starts that mission with the saved
# seed and boat and goes on from the save: the same game time, the own ship and the other
# platforms where the saved run had them, the goals and contacts it had), stations (a save after
# the launch panel took its second tube pair: every loaded station's block goes into the save,
# the resumed launch panel shows that pair again, and the same save cut before its stations'
# blocks is refused on the list), resumed (Corran at compression 4, saved from the escape menu and
# resumed in a new process from the Saved list, prints from the save on the lines and writes the
# "debrief.txt" of the same menus run that never opened the escape menu); the
# later cases say what they check above their own lines.
set -u
bin=$1 sample=$2 case=$3
dir=$PWD/frontend_$case
rm -rf "$dir"
# A copy of the sample install in FOLDER, with its settings beside it ("settings.reg").
install_copy() {
  mkdir -p "$1"
  cp -r "$sample" "$1/install"
  VELMORA_SETTINGS=$1/settings.reg "$bin/installsettings" "$1/install" >/dev/null || exit 2
  sed -i 's/^\.SkipMovies .*/.SkipMovies  Yes/; s/^\.PlayerName .*/.PlayerName  "Tester"/' "$1/install/halvorine.ini"
}
install_copy "$dir"
export VELMORA_SETTINGS=$dir/settings.reg
cd "$dir"

click() { printf '%s\n' "$1 move $2 $3" "$(($1 + 50)) down $2 $3" "$(($1 + 100)) up $2 $3"; }
shot_frame() { sed -n "s/^screenshot D\/screen$1.bmp frame //p" out.txt; }
# Pixels of a 24-bit bottom-up 800 x 600 screenshot inside (X0, Y0)-(X1, Y1), one "R G B" a line.
pixels() {
  tail -c +55 "$1" | od -An -tu1 -v -w2400 | awk -v x0=$2 -v y0=$3 -v x1=$4 -v y1=$5 '{ y = 600 - NR }
    y >= y0 && y <= y1 { for (x = x0; x <= x1; ++x) print $(3 * x + 3), $(3 * x + 2), $(3 * x + 1) }'
}
# The lines of a run's output FILE from its first report after game time T on, the screenshots
# and the frame count left out.
after() {
  grep -v -e '^screenshot ' -e '^frames ' "$1" | awk -v t="$2" '$1 ~ /^[0-9]+\.[0-9]$/ && $1 + 0 > t { go = 1 } go'
}
# The shorter of two such runs' lines is the head of the longer, and spans at least S s of game
# time; WHAT names the run of the first file.
same_lines() {
  local n first
  n=$(wc -l <"$2")
  [ "$(wc -l <"$1")" -lt "$n" ] && n=$(wc -l <"$1")
  first=$(head -1 "$2" | awk '{print $1}')
  awk -v f="$first" -v s="$3" '$1 ~ /^[0-9]+\.[0-9]$/ && $1 >= f + s { ok = 1 } END { exit !ok }' <(head -n "$n" "$2") ||
    { echo "only $n lines in common, from $first s (wanted $3 s):"; tail -3 "$1"; tail -3 "$2"; return 1; }
  cmp -s <(head -n "$n" "$1") <(head -n "$n" "$2") ||
    { echo "the lines differ from those of $4:"; diff <(head -n "$n" "$1") <(head -n "$n" "$2") | head -20; return 1; }
}
run() {
  "$bin/Velmora" "$@" --fixed-step 50 --dump-dir D --events events.txt >out.txt 2>err.txt || { echo "status $?"; tail -20 err.txt; exit 1; }
}

case $case in
classchoice)
  # Single mission after the logo, Training (Drill alone), the class box's drop button, its second
  # row, OK and the brief's Start.
  { click 22000 690 130; click 24000 90 135; click 25000 760 221; click 26000 600 254; click 28000 700 570; click 30000 700 570; } >events.txt
  run -seed 5 --frames 900 --report 10
  for n in 08 18 15; do [ -n "$(shot_frame $n)" ] || { echo "no screen $n"; cat out.txt; exit 1; }; done
  line=$(grep '^10\.0 1 ' out.txt | head -1)
  [ -n "$line" ] || { echo "no report of the player's boat at 10 s"; cat out.txt; exit 1; }
  # Hull 1 sails as entity record 101, the Sable, not the Haldor the mission names.
  [ "$(echo "$line" | awk '{print $3}')" = 101 ] || { echo "the boat is not the chosen class: $line"; exit 1; }
  echo "$line"
  ;;
pictures)
  # Single mission after the logo: Corran, first by name, is chosen as the screen shows.
  click 22000 690 130 >events.txt
  run --frames 500
  f=D/screen08.bmp
  [ -f "$f" ] || { echo "no screen 8"; cat out.txt; exit 1; }
  # The chart's box at (615, 260), 145 x 145: the yellow mark of the boat, water in several blues.
  yellow=$(pixels "$f" 615 260 759 404 | awk '$1 > 200 && $2 > 180 && $3 < 80' | wc -l)
  blues=$(pixels "$f" 615 260 759 404 | awk '$3 > $1 + 30' | sort -u | wc -l)
  [ "$yellow" -gt 6 ] || { echo "no yellow boat on the chart ($yellow pixels)"; exit 1; }
  [ "$blues" -gt 8 ] || { echo "no depth shading on the chart ($blues blues)"; exit 1; }
  # The class's picture at (486, 86), 283 x 94: a picture, not the empty recess.
  colours=$(pixels "$f" 486 86 768 179 | sort -u | wc -l)
  [ "$colours" -gt 20 ] || { echo "no class picture ($colours colours)"; exit 1; }
  echo "chart yellow $yellow blues $blues, class picture colours $colours"
  ;;
save)
  # Corran from the menus (seed 5), Escape at 245 s, once the sonar holds its first contact
  # (about 210 s into the mission), Save (400, 330); the save dialog offers "MISSION 1.mss": a
  # description typed into its box (400, 383), then OK (494, 477).
  { click 22000 690 130; click 24000 700 570; click 26000 700 570; echo "245000 key Escape"; click 246000 400 330
    click 247000 400 383; echo "247500 text Before the strait"; click 248500 494 477; } >events.txt
  # The boat turns to 45 degrees at 1 s: a fresh start of the mission would not, so after the
  # load only a boat read back from the save sails where this run had it.
  run -seed 5 --frames 5300 --report 1 --order 1,7200,45 --debugoutput
  cp out.txt saved_run.txt
  saved=$(find install -iname 'MISSION 1.mss' | head -1)
  [ -n "$saved" ] || { echo "no MISSION 1.mss"; grep -i save err.txt; exit 1; }
  header() { od -An -t"$2" -v -j "$1" -N "$3" "$saved" | tr -s ' ' | sed 's/^ //'; }
  [ "$(header 0 d4 4)" = 29 ] || { echo "not a saved game's header"; exit 1; }
  [ "$(dd if="$saved" bs=1 skip=772 count=9 2>/dev/null)" = Corran.ms ] || { echo "the header does not name Corran.ms"; exit 1; }
  [ "$(dd if="$saved" bs=1 skip=4 count=18 2>/dev/null | tr -d '\0')" = "Before the strait" ] || { echo "the description typed is not in the header"; exit 1; }
  [ "$(header 1032 d4 4)" = 5 ] || { echo "the header's seed is not 5"; exit 1; }
  [ "$(header 1560 x2 2)" = 25e0 ] || { echo "no marker after the header"; exit 1; }
  # The state block's game time: the mission ran about 218 s when it was saved.
  time=$(od -An -tf8 -j $((2302 + 272)) -N 8 "$saved" | tr -d ' ')
  awk -v t="$time" 'BEGIN { exit !(t > 213 && t < 230) }' || { echo "game time $time in the save"; exit 1; }
  # The engine's world follows the score's section ("BMSV" first); the file ends with a marker.
  size=$(stat -c %s "$saved")
  world=$(LC_ALL=C grep -obUa BMSV "$saved" | head -1 | cut -d: -f1)
  [ -n "$world" ] && [ "$world" -gt 3144 ] && [ "$size" -gt $((world + 1000)) ] || { echo "no engine world in the save ($size bytes, at '$world')"; exit 1; }
  [ "$(header $((size - 2)) x2 2)" = 25e0 ] || { echo "the save does not end with a marker"; exit 1; }
  # Under seed 9: Single mission, Saved (90, 245), the first save (300, 96), OK: straight into
  # the mission, Corran under seed 5, going on from the save.
  rm -rf D
  { click 22000 690 130; click 24000 90 245; click 25000 300 96; click 26000 700 570; } >events.txt
  run -seed 9 --frames 800 --report 1 --debugoutput
  [ -n "$(shot_frame 15)" ] || { echo "the saved game did not start"; cat out.txt; exit 1; }
  grep -q "Saved game MISSION 1.mss: Corran.ms with seed 5, boat 1 as 101" err.txt || { echo "the save was not read:"; grep -i saved err.txt; exit 1; }
  [ -z "$(shot_frame 18)" ] || { echo "a saved game went through the briefing"; exit 1; }
  grep -q "Resumed .*MISSION 1.mss at " err.txt || { echo "the saved world was not read back:"; grep -i -e resume -e restore err.txt; exit 1; }
  # The mission's own sections came back whole: its goals (and the score) and its contacts.
  ! grep -q "Resume: the saved .* not read" err.txt || { echo "a section of the mission was not read back:"; grep "Resume:" err.txt; exit 1; }
  # By the save the mission's goal had fired and a sensor held a contact.
  grep -q "Resume: goals [1-9][0-9]* ([1-9][0-9]* fired), contacts [1-9]" err.txt || { echo "the saved goals or contacts did not come back:"; grep "Resume:" err.txt; exit 1; }
  # Game time goes on from the save: the mission ran about 14 s after the load, so its last
  # report stands near the saved time plus that, not near 14 s.
  last=$(grep -E '^[0-9]+\.[0-9] [0-9]' out.txt | tail -1 | awk '{print $1}')
  awk -v l="$last" -v t="$time" 'BEGIN { exit !(l > t + 10 && l < t + 16) }' || { echo "last report at $last s after a save at $time s"; exit 1; }
  # From the first report after the save on, the loaded run prints line for line what the saved
  # run printed (every platform, the camera, the contacts' tracks), over the 12 s both ran.
  after saved_run.txt "$time" >before.txt
  after out.txt "$time" >after.txt
  grep -q '^[0-9.]* 1 ' after.txt || { echo "no own ship after the load"; exit 1; }
  [ "$(grep -E '^[0-9.]+ [0-9]' after.txt | awk '$2 != 1' | wc -l)" -gt 0 ] || { echo "no other platform after the load"; exit 1; }
  grep -q '^track ' after.txt || { echo "no contact's track after the load"; exit 1; }
  same_lines before.txt after.txt 12 "the saved run" || exit 1
  # A copy with one byte of the engine's world changed (the newest save, first in the list): read
  # aside before any mission starts, it is refused with text 1278, nothing crashes, and the
  # selection stays (no mission runs).
  cp "$saved" "$(dirname "$saved")/MISSION 2.mss"
  printf '\x5a' | dd of="$(dirname "$saved")/MISSION 2.mss" bs=1 seek=$((world + 200)) conv=notrunc 2>/dev/null
  rm -rf D
  { click 22000 690 130; click 24000 90 245; click 25000 300 96; click 26000 700 570; } >events.txt
  run -seed 9 --frames 700 --report 1 --debugoutput
  grep -q "Resume: .*MISSION 2.mss: the engine's world has no trailer that holds at byte" err.txt || { echo "the damaged world was not refused:"; grep -i -e resume -e restore err.txt; exit 1; }
  grep -q "shown: The saved game could not be loaded" err.txt || { echo "no text 1278 for the damaged save"; exit 1; }
  [ -z "$(shot_frame 15)" ] && ! grep -qE '^[0-9]+\.[0-9] [0-9]' out.txt || { echo "the damaged save started a mission"; exit 1; }
  echo "saved $size bytes at $time s; resumed there, $(wc -l <after.txt) lines as the saved run's; a damaged copy refused"
  ;;
resumed)
  # The player's path against the run that never opened the escape menu. Corran from the menus
  # (seed 5), compression 4 (two steps up at 1 s) and a turn to 45 degrees at 1 s, the mission
  # ended at 90 s; then the same with the chart shown at 5 s (the chart over the station comes
  # back). Each in a folder of its own: PATH ORDERS...
  menus() { click 22000 690 130; click 24000 700 570; click 26000 700 570; }
  player_path() {
    local path=$1 orders=("${@:2}" "${reports[@]}" --order 1,1030,0 --order 1,1030,0 --order 1,7200,45 --end-mission 90 --hash 10)
    install_copy "$dir/$path/plain"
    install_copy "$dir/$path"
    cd "$dir/$path"
    # Never paused, in an install of its own.
    ( cd plain && export VELMORA_SETTINGS=$dir/$path/plain/settings.reg && menus >events.txt && run -seed 5 --frames 1100 --report 1 "${orders[@]}" ) || exit 1
    [ -n "$(cd plain && shot_frame 07)" ] && [ -f plain/install/debrief.txt ] || { echo "$path: the plain run did not reach the debrief"; exit 1; }
    # The same, with Escape at 35 s, Save and the dialog's OK; the process ends 1.5 s later.
    export VELMORA_SETTINGS=$dir/$path/settings.reg
    { menus; echo "35000 key Escape"; click 36000 400 330; click 38500 494 477; } >events.txt
    run -seed 5 --frames 800 --report 1 "${orders[@]}" --debugoutput
    cp out.txt saved_run.txt
    saved=$(find install -iname 'MISSION 1.mss' | head -1)
    [ -n "$saved" ] || { echo "$path: no MISSION 1.mss"; grep -i save err.txt; exit 1; }
    [ -z "$(shot_frame 07)" ] || { echo "$path: the saved run reached the debrief"; exit 1; }
    time=$(od -An -tf8 -j $((2302 + 272)) -N 8 "$saved" | tr -d ' ')
    awk -v t="$time" 'BEGIN { exit !(t > 20 && t < 60) }' || { echo "$path: saved at game time $time"; exit 1; }
    # The escape menu's pause took no step and changed nothing: what the run printed after the
    # save is the plain run's. The hashes' engine column apart: the game's takes in the sound's
    # clock and the music's place, which ran on in the escape menu while the game stood still.
    lines() { after "$1" "$time" | grep -v -e "$skip" -e '^hash '; }
    engine() { after "$1" "$time" | awk '$1 == "hash" { print $2, $3 }'; }
    lines plain/out.txt >plain.txt
    engine plain/out.txt >plain-engine.txt
    lines saved_run.txt >paused.txt
    same_lines plain.txt paused.txt 4 "the plain run" || exit 1
    # A new process under seed 9, without the orders: Single mission, Saved, the file, OK. From
    # the save to the mission's end it prints every line the plain run printed, and the same
    # "debrief.txt".
    rm -rf D
    { click 22000 690 130; click 24000 90 245; click 25000 300 96; click 26000 700 570; } >events.txt
    run -seed 9 --frames 1100 --report 1 "${reports[@]}" --end-mission 90 --hash 10 --debugoutput
    grep -q "Resumed .*MISSION 1.mss at " err.txt || { echo "$path: the saved game was not resumed:"; grep -i -e resume -e restore err.txt; exit 1; }
    [ -n "$(shot_frame 07)" ] && [ -f install/debrief.txt ] || { echo "$path: the resumed run did not reach the debrief"; exit 1; }
    lines out.txt >resumed.txt
    grep -q '^90\.0 1 ' resumed.txt || { echo "$path: no report of the own ship at 90 s"; tail -3 resumed.txt; exit 1; }
    cmp -s plain.txt resumed.txt || { echo "$path: the resumed run differs from the plain run:"; diff plain.txt resumed.txt | head -20; exit 1; }
    engine out.txt >resumed-engine.txt
    [ "$(wc -l <resumed-engine.txt)" -ge 5 ] && cmp -s plain-engine.txt resumed-engine.txt ||
      { echo "$path: the engine's world hashes apart from the plain run's:"; diff plain-engine.txt resumed-engine.txt; exit 1; }
    # The run's reports and hashes went on from the save, as after "--load": its first line is
    # the first report after the save, its first hash at the next multiple of 10 s.
    first=$(grep -v '^screenshot ' out.txt | head -1 | awk '{print $1}')
    hash=$(grep -m1 '^hash ' out.txt | awk '{print $2}')
    awk -v f="$first" -v h="$hash" -v t="$time" 'BEGIN { exit !(f > t && f <= t + 1 && h == (int(t / 10) + 1) * 10) }' ||
      { echo "$path: after a save at $time s the first line is at '$first' s, the first hash at '$hash' s"; exit 1; }
    grep -q '^Mission time:,00:01:30' install/debrief.txt || { echo "$path: debrief.txt has no time of 90 s:"; cat install/debrief.txt; exit 1; }
    cmp -s plain/install/debrief.txt install/debrief.txt ||
      { echo "$path: debrief.txt differs from the plain run's:"; diff plain/install/debrief.txt install/debrief.txt; exit 1; }
    # Compression 4 came back: 0.2 s of game time a frame from the mission's first screen (the
    # container, or the chart shown at once over it) to the debrief.
    frames=$(($(shot_frame 07) - $(shot_frame 15 | grep . || shot_frame 16)))
    awk -v f="$frames" -v t="$time" 'BEGIN { want = (90 - t) / 0.2; exit !(f > want * 0.9 && f < want * 1.1) }' ||
      { echo "$path: $frames frames from the save at $time s to the end at 90 s"; exit 1; }
    echo "$path: saved at $(printf %.1f "$time") s; $(wc -l <resumed.txt) lines and debrief.txt as the run never paused, $frames frames to the end"
  }
  skip='^$'
  reports=()
  player_path menus
  # With the chart shown its 3D view follows the boat: the camera stands where the boat's scene
  # object was last placed, and the 3D world's placements are not in a save (a load places the
  # objects afresh from the mirrors), so the camera's lines are left out there. The chart's
  # symbols stand at the plain run's pixels: the load puts the chart's view back (it does not
  # open on the boat again), and the task bar reads as it did.
  skip='^camera '
  reports=(--nav-report 5)
  player_path chart --order 5,1100,0
  grep -q "^view Nav's " resumed.txt || { echo "chart: the chart's view did not come back"; exit 1; }
  for kind in navobj taskbar; do
    [ "$(grep -c "^$kind " resumed.txt)" -ge 5 ] || { echo "chart: no $kind lines compared"; exit 1; }
  done
  ;;
savefails)
  # A save the disk refuses: "MISSION 1.mss" is a folder, so the dialog offers that name and the
  # safe writer refuses to replace it. The player is told the file and the reason (the box's
  # text as a debug line), and the folder stays.
  target="$(dirname "$(find install -name Corran.ms | head -1)")/MISSION 1.mss"
  mkdir "$target"
  { click 22000 690 130; click 24000 700 570; click 26000 700 570; echo "40000 key Escape"; click 41000 400 330
    click 43000 494 477; } >events.txt
  run -seed 5 --frames 1000 --debugoutput
  grep -q "The mission could not be saved as .*MISSION 1.mss (.*not a regular file" err.txt || { echo "the player was not told:"; grep -i -e save -e mission err.txt | tail; exit 1; }
  [ -d "$target" ] || { echo "the folder was replaced"; exit 1; }
  ! grep -q "Saved the mission" err.txt || { echo "a save was reported"; exit 1; }
  echo "refused and told"
  ;;
stations)
  # Corran from the menus (seed 5); at 3 s the launch panel shows, at 5 s it takes tube pair 2
  # (tubes 5 and 6); Escape at 35 s and Save, as in the save case.
  { click 22000 690 130; click 24000 700 570; click 26000 700 570; echo "35000 key Escape"; click 36000 400 330
    click 38500 494 477; } >events.txt
  run -seed 5 --frames 900 --press 3,9100,0,0 --press 5,9100,14404,0 --readouts --debugoutput
  grep -q "^readout 5.0 9100 14420 5$" out.txt || { echo "the launch panel did not take pair 2:"; grep " 9100 " out.txt; exit 1; }
  saved=$(find install -iname 'MISSION 1.mss' | head -1)
  [ -n "$saved" ] || { echo "no MISSION 1.mss"; grep -i save err.txt; exit 1; }
  grep -o "Save: station [0-9]* wrote [0-9]* bytes" err.txt | awk '{print $3, $5}' >blocks.txt
  stations_at=$(sed -n "s/.*Save: section stations from byte \([0-9]*\).*/\1/p" err.txt | tail -1)
  # Every loaded station that keeps state writes its block: 15 of the sample boat's 17 (the weapon
  # inventory and Glimmark keep none), the launch panel its 4 bytes of the tube pair.
  [ "$(wc -l <blocks.txt)" -eq 15 ] || { echo "$(wc -l <blocks.txt) station blocks saved"; cat blocks.txt; exit 1; }
  grep -qx "9100 4" blocks.txt || { echo "no 4-byte block of the launch panel"; cat blocks.txt; exit 1; }
  time=$(od -An -tf8 -j $((2302 + 272)) -N 8 "$saved" | tr -d ' ')
  # Resumed from the menus under seed 9; the launch panel shown 3 s after the saved time.
  resume() {
    rm -rf D
    { click 22000 690 130; click 24000 90 245; click 25000 300 "$1"; click 26000 700 570; } >events.txt
    run -seed 9 --frames 800 --press "$(awk -v t="$time" 'BEGIN { printf "%d", t + 3 }'),9100,0,0" --readouts --debugoutput
    [ -n "$(shot_frame 15)" ] || { echo "the saved game did not start"; exit 1; }
    grep -q "Resumed .*MISSION .*\.mss at " err.txt || { echo "the saved world was not read back:"; grep -i -e resume -e restore err.txt; exit 1; }
  }
  resume 96
  ! grep -q "Resume: the stations' blocks were refused" err.txt || { grep "Resume:" err.txt; exit 1; }
  # Each station read its own block to its end (the target display, 9090, its fire-control state
  # too); the launch panel shows tubes 5 and 6 again.
  grep -o "Resume: station [0-9]* read [0-9]* of the [0-9]* bytes" err.txt | awk '{print $3, $5, $8}' >read.txt
  [ "$(awk '{print $1, $3}' read.txt)" = "$(cat blocks.txt)" ] || { echo "blocks read back:"; cat read.txt; exit 1; }
  awk '$2 != $3 { print "station", $1, "read", $2, "of", $3; bad = 1 } END { exit bad }' read.txt || exit 1
  shown=$(grep "^readout [0-9.]* 9100 14420 " out.txt | tail -1 | awk '{print $5}')
  [ "$shown" = 5 ] || { echo "the resumed launch panel shows tube $shown, not 5"; grep " 9100 " out.txt; exit 1; }
  # The same save cut before the stations' section (a count, per block its id, length, bytes
  # and marker, then the end marker; the map's marks and the rest follow it): refused with text
  # 1278 before any mission starts, as a save cut in any section is.
  section=$(awk '{ n += 10 + $2 } END { print n + 6 }' blocks.txt)
  [ -n "$stations_at" ] && [ $((stations_at + section)) -lt "$(stat -c %s "$saved")" ] ||
    { echo "the stations' section does not stand at byte '$stations_at' ($section bytes)"; exit 1; }
  # The cut save is the newest, first in the list.
  cut="$(dirname "$saved")/MISSION 2.mss"
  head -c "$stations_at" "$saved" >"$cut"
  rm -rf D
  { click 22000 690 130; click 24000 90 245; click 25000 300 96; click 26000 700 570; } >events.txt
  run -seed 9 --frames 700 --debugoutput
  grep -q "Resume: .*MISSION 2.mss: the stations' blocks are cut short at byte $stations_at" err.txt ||
    { echo "the cut save was not refused at the stations:"; grep -i -e resume -e restore err.txt; exit 1; }
  grep -q "shown: The saved game could not be loaded" err.txt || { echo "no text 1278 for the cut save"; exit 1; }
  [ -z "$(shot_frame 15)" ] || { echo "the cut save started a mission"; exit 1; }
  echo "$(wc -l <blocks.txt) station blocks saved at $time s and read back whole; the launch panel resumed on tubes 5 and 6; a save cut at the stations refused"
  ;;
escapes)
  # Single mission, Escape: the menu again, whose Log book (580, 330) then opens screen 4.
  { click 22000 690 130; echo "24000 key Escape"; click 25000 580 330; } >events.txt
  run --frames 600
  [ -n "$(shot_frame 08)" ] && [ -n "$(shot_frame 04)" ] || { echo "Escape on the selection did not lead to the menu"; cat out.txt; exit 1; }
  [ "$(shot_frame 04)" -gt "$(shot_frame 08)" ] || { echo "the log book came before the selection"; exit 1; }
  # Campaign, Patrol, its first mission, OK: the slide brief; Escape leads back to the selection
  # (no text brief), a second Escape to the menu, whose Log book opens screen 4.
  rm -rf D
  { click 22000 690 180; click 24000 300 95; click 25000 300 210; click 26000 700 570; echo "28000 key Escape"
    echo "29000 key Escape"; click 30000 580 330; } >events.txt
  run --frames 700
  [ -n "$(shot_frame 19)" ] || { echo "no slide brief"; cat out.txt; exit 1; }
  [ -z "$(shot_frame 18)" ] || { echo "Escape on the slide brief led to the text brief"; exit 1; }
  [ -n "$(shot_frame 04)" ] && [ "$(shot_frame 04)" -gt "$(shot_frame 19)" ] || { echo "Escape on the slide brief did not lead back to the selection"; cat out.txt; exit 1; }
  echo "selection at frame $(shot_frame 08), slides at $(shot_frame 19), log book at $(shot_frame 04)"
  ;;
newcomer)
  # A fresh install names no player: the name box shows its prompt, and Single mission goes on
  # with that name rather than refusing it.
  sed -i 's/^\.PlayerName .*/.PlayerName  ""/' install/halvorine.ini
  click 22000 690 130 >events.txt
  run --frames 500
  [ -n "$(shot_frame 08)" ] || { echo "Single mission did not lead to the selection"; cat out.txt; exit 1; }
  grep -q '^\.PlayerName  *"New Captain"' install/halvorine.ini || { echo "the prompt's name was not kept"; grep PlayerName install/halvorine.ini; exit 1; }
  echo "selection at frame $(shot_frame 08) as New Captain"
  ;;
display)
  # Options (690, 380), the 3D tab, the mode list's drop button and its second row, 1024 x 768;
  # then OK, or Cancel, on the options rebuilt at that size. The program ends at its last frame
  # (status 0), and the last frame has the size OK kept or Cancel went back to.
  cp install/halvorine.ini start.ini
  for answer in ok cancel; do
    rm -rf D
    cp start.ini install/halvorine.ini
    if [ $answer = ok ]; then button="819 704"; else button="634 704"; fi
    rm -f dump*.bmp
    { click 22000 690 380; click 24000 60 185; click 26000 690 116; click 27000 560 151; echo "29000 key D"; click 30000 $button; } >events.txt
    run --frames 800
    # Key D's screenshot of the options rebuilt after the switch.
    [ "$(stat -c %s dump*.bmp 2>/dev/null)" = 2359350 ] || { echo "$answer: the display did not switch to 1024 x 768"; ls -l; exit 1; }
    size=$(stat -c %s D/last.bmp 2>/dev/null)
    if [ $answer = ok ]; then want=2359350; else want=1440054; fi
    [ "$size" = $want ] || { echo "$answer: the last frame is $size bytes, not $want"; ls -l D; exit 1; }
  done
  echo "1024 x 768 kept by OK, 800 x 600 again after Cancel; both runs ended cleanly"
  ;;
keys)
  # Corran from the menus; F9 at 35 s shows the options (screen 6) over the paused mission and
  # Escape closes them; the mission runs on. Then Escape, the Save button (400, 330), OK
  # (494, 477), and Escape at once: the escape menu opens again and pauses the mission.
  { click 22000 690 130; click 24000 700 570; click 26000 700 570; echo "35000 key F9"; echo "37000 key Escape"
    echo "40000 key Escape"; click 41000 400 330; click 42500 494 477; echo "43500 key Escape"; } >events.txt
  run -seed 5 --frames 1000 --report 1 --debugoutput
  [ -n "$(shot_frame 06)" ] || { echo "F9 did not show the options"; cat out.txt; exit 1; }
  saved=$(find install -iname 'MISSION 1.mss' | head -1)
  [ -n "$saved" ] || { echo "no MISSION 1.mss"; exit 1; }
  # Game time by the clock: the mission ran again after the options (reports past the F9 time
  # plus two seconds), and stood still from the last Escape on (5 s of frames left).
  last=$(grep -E '^[0-9]+\.[0-9] 1 ' out.txt | tail -1 | awk '{print $1}')
  time=$(od -An -tf8 -j $((2302 + 272)) -N 8 "$saved" | tr -d ' ')
  awk -v t="$time" 'BEGIN { exit !(t > 10) }' || { echo "the mission did not run on after the options: saved at $time s"; exit 1; }
  awk -v l="$last" -v t="$time" 'BEGIN { exit !(l < t + 3) }' ||
    { echo "the escape menu did not open after the save: game time went on from $time to $last s"; exit 1; }
  echo "options at frame $(shot_frame 06); saved, then the escape menu held the mission at $last s"
  ;;
speech)
  # The screen phrases: options (Escape closes them), mission status (Escape closes it), reference.
  printf '%s\n' "2000 options screen" "4000 mission status screen" "6000 reference screen" >speech.txt
  { echo "8000 key Escape"; echo "14000 key Escape"; } >events.txt
  run --mission Corran.ms --frames 600 --speech-script speech.txt --debugoutput
  [ -n "$(shot_frame 06)" ] && [ -n "$(shot_frame 22)" ] || { echo "the phrases did not open screens 6 and 22"; cat out.txt; exit 1; }
  [ "$(shot_frame 06)" -lt "$(shot_frame 22)" ] || { echo "the reference book came before the options"; exit 1; }
  grep -q "Mission status shown" err.txt || { echo "the status phrase did not open the status dialog"; exit 1; }
  echo "options at frame $(shot_frame 06), status shown, reference at $(shot_frame 22)"
  ;;
minimize)
  # Ctrl+I minimizes the off-screen game and focus gained restores it, with no activation first.
  { echo "22000 keydown Left Ctrl"; echo "22050 key I"; echo "22100 keyup Left Ctrl"; echo "24000 focus gained"; } >events.txt
  run --frames 600 --debugoutput
  grep -q "DE-ICONIFY THE GAME" err.txt || { echo "the game was not restored:"; grep -i iconify err.txt; exit 1; }
  [ "$(grep -c "ICONIFY THE GAME" err.txt)" = 2 ] || { grep -i iconify err.txt; exit 1; }
  echo "minimized and restored"
  ;;
missions)
  # Every mission the selection offers starts from the command line and runs.
  for f in install/scenario/*.ms; do
    name=$(basename "$f")
    "$bin/Velmora" --mission "$name" --frames 60 --fixed-step 50 >out.txt 2>err.txt || { echo "$name: status $?"; tail -5 err.txt; exit 1; }
  done
  echo "$(ls install/scenario/*.ms | wc -l) missions started"
  ;;
*)
  echo "unknown case $case"
  exit 2
  ;;
esac
