#!/usr/bin/env bash
# Runs the game off-screen on a copy of the sample install in a folder of its own.
#   game_run_test.sh BIN_DIR SAMPLE_DIR CASE
# CASE: run (500 frames, screenshots), mission and nomission (the development start straight
# into a mission), missionvoice (a helm order spoken in a mission), exit (a script clicks Exit
# and confirms), sound (the menu's music and a click) and nosound (no sound device), modal (the frame
# limit while the exit box is up), second (a second copy on the same install), or a broken install
# that must end with status 1 and name what is missing: nosettings, notext, noworld, nodialog;
# minimize and minimizewindowed (Ctrl+I in a mission and the focus back 10 s later), dbkey and
# dbkeywrong (tables scrambled with a key, the right and a wrong DBKey; SOURCE_DIR needed); stepped
# (the same lines whatever is drawn or paused, game time a function of the frames); largestep
# (a fixed step above the clamp still ends at the frame count) and sigterm (SIGTERM ends the game);
# intro, introkey and intromissing (the opening movie, which the other cases skip); logbook and
# reference (the menu's buttons to screens 4 and 22 and Escape back); credits, creditsclick and
# creditskey (Exit and OK: the roll ends the program after 95 s, at a click, not at other keys);
# escapeend (the escape menu's End mission to the debrief, the menu and the result in the log book)
# and escapereference (the escape menu's reference book and back to the mission); campaignend (a
# campaign mission ended: the debrief's campaign lines and the result on the log book's campaign tab);
# help (every option by group), badoptions (a bad name, address or port: status 2, nothing written),
# mpstart (the multiplayer screen a second after loading), quiet (nothing on standard error without
# debugoutput), crewonce (a contact two arrays hear is reported once) and optionsbig (the options'
# defaults buttons at 1024 x 768) and mppaced (a hosted session without --draw-all).
#   game_run_test.sh BIN_DIR SAMPLE_DIR CASE [SOURCE_DIR]
set -u
bin=$1 sample=$2 case=$3 source=${4:-}
# The screenshot reader, pixels.
source "$(dirname "$0")/../../tools/test-install.sh" helpers
dir=$PWD/game_$case
rm -rf "$dir"
mkdir -p "$dir"
cp -r "$sample" "$dir/install"
export VELMORA_SETTINGS=$dir/settings.reg
"$bin/installsettings" "$dir/install" >/dev/null || exit 2
# The front end's runs skip the opening movie; only the intro cases play it.
case $case in
intro*) ;;
*) [ -f "$dir/install/halvorine.ini" ] && sed -i 's/^\.SkipMovies .*/.SkipMovies  Yes/' "$dir/install/halvorine.ini" ;;
esac
cd "$dir"

# The frame a screen's first screenshot was taken at.
shot_frame() { sed -n "s/^screenshot D\/screen$1.bmp frame //p" out.txt; }
# The pixel bytes of a screenshot take more than two values.
not_flat() { [ "$(tail -c +55 "$1" | od -An -tx1 -v | tr -s ' ' '\n' | sort -u | wc -l)" -gt 3 ]; }

# Pure green pixels inside the log book's record box (156, 86) to (749, 519).
green_pixels() {
  tail -c +55 "$1" | od -An -tu1 -v -w2400 | awk 'NR >= 81 && NR <= 514 {
    for (x = 157; x <= 749; ++x) { b = $(3 * x - 2); g = $(3 * x - 1); r = $(3 * x); if (g > 200 && r < 60 && b < 60) ++n } }
    END { print n + 0 }'
}

fails_with() {
  local want=$1
  shift
  "$bin/Velmora" --frames 50 --fixed-step 50 "$@" >out.txt 2>err.txt
  local status=$?
  [ $status -eq 1 ] || { echo "status $status, wanted 1"; cat err.txt; exit 1; }
  grep -q "$want" err.txt || { echo "standard error does not name \"$want\":"; cat err.txt; exit 1; }
  echo "ends with status 1: $(grep Velmora: err.txt)"
}

case $case in
run)
  "$bin/Velmora" --frames 500 --fixed-step 50 --dump-dir D >out.txt 2>err.txt || { echo "status $?"; cat err.txt; exit 1; }
  for f in D/screen00.bmp D/screen03.bmp; do
    [ "$(stat -c %s "$f" 2>/dev/null)" = 1440054 ] || { echo "$f is missing or not 1,440,054 bytes"; cat out.txt; exit 1; }
    not_flat "$f" || { echo "$f is one flat colour"; exit 1; }
  done
  grep -q "screenshot D/last.bmp frame 500" out.txt || { echo "no last frame:"; cat out.txt; exit 1; }
  [ ! -e D/screen02.bmp ] || { echo "the opening movie played with SkipMovies Yes"; exit 1; }
  cat out.txt
  ;;
intro)
  # The opening movie follows the logo's time-out: black round the centred 640 x 480 window, and
  # the menu about 8 s of game time later.
  "$bin/Velmora" --frames 700 --fixed-step 50 --dump-dir D >out.txt 2>err.txt || { echo "status $?"; cat err.txt; exit 1; }
  a=$(shot_frame 02) b=$(shot_frame 03)
  [ -n "$a" ] && [ -n "$b" ] || { echo "no screen02 or screen03:"; cat out.txt; exit 1; }
  ms=$(((b - a) * 50))
  # The movie's threads pace on the game clock but may fall behind the frames on a loaded machine.
  [ $ms -ge 7000 ] && [ $ms -le 12000 ] || { echo "the menu came $ms ms after the movie began"; exit 1; }
  { printf '%s outside\n' "10 10" "790 590" "40 300" "760 300" "400 20" "400 580"
    printf '%s inside\n' "100 80" "300 150" "500 200" "700 280" "400 120"
    echo "400 500 lower"; } | pixels D/screen02.bmp >colours.txt || { echo "D/screen02.bmp is missing or short"; exit 1; }
  while read -r x y where r g b; do
    [ "$where" != outside ] || [ "$r $g $b" = "0 0 0" ] || { echo "not black outside the movie at $x $y"; exit 1; }
  done <colours.txt
  inside=$(awk '$3 == "inside" {print $4, $5, $6}' colours.txt | sort -u | wc -l)
  [ "$inside" -ge 3 ] || { echo "the movie's picture is flat"; exit 1; }
  [ "$(awk '$3 == "lower" {print $4, $5, $6}' colours.txt)" != "0 0 0" ] || { echo "the movie leaves the lower half of its window black"; exit 1; }
  echo "movie from frame $a, menu $ms ms later"
  ;;
introkey)
  # Space, Enter, Escape or a click 2 s into the movie: the menu follows within 1 s; any other key
  # leaves the movie playing. The logo is clicked away first.
  printf '%s\n' "1000 down 400 300" "1050 up 400 300" >events.txt
  "$bin/Velmora" --frames 150 --fixed-step 50 --dump-dir D --events events.txt >out.txt 2>err.txt || { echo "status $?"; cat err.txt; exit 1; }
  a=$(shot_frame 02)
  [ -n "$a" ] || { echo "no screen02:"; cat out.txt; exit 1; }
  at=$((a * 50 + 2000))
  for press in "key Space" "key Return" "key Escape" "down 400 300" "key A"; do
    rm -rf D && printf '%s\n' "1000 down 400 300" "1050 up 400 300" "$at $press" >events.txt
    "$bin/Velmora" --frames 200 --fixed-step 50 --dump-dir D --events events.txt >out.txt 2>err.txt || { echo "status $?"; cat err.txt; exit 1; }
    b=$(shot_frame 03)
    if [ "$press" = "key A" ]; then
      [ -z "$b" ] || [ $(((b - a) * 50 - 2000)) -gt 3000 ] || { echo "the menu came at frame $b after $press"; exit 1; }
      echo "$press: the movie plays on"
      continue
    fi
    [ -n "$b" ] || { echo "no menu after $press:"; cat out.txt; exit 1; }
    ms=$(((b - a) * 50 - 2000))
    [ $ms -le 1000 ] || { echo "the menu came $ms ms after $press"; exit 1; }
    echo "menu $ms ms after $press"
  done
  ;;
intromissing)
  # Without "open.wve" the menu follows at once, and the debug output names code 1.
  rm -f install/disc/movies/open.wve
  printf '%s\n' "1000 down 400 300" "1050 up 400 300" >events.txt
  "$bin/Velmora" --frames 100 --fixed-step 50 --dump-dir D --events events.txt --debugoutput >out.txt 2>err.txt || { echo "status $?"; cat err.txt; exit 1; }
  grep -q "There was an error with the movie lib!  code = 1" err.txt || { echo "no error line:"; tail -20 err.txt; exit 1; }
  [ -n "$(shot_frame 03)" ] || { echo "no menu:"; cat out.txt; exit 1; }
  ;;
exit)
  # Exit is at (700, 480) on the menu; the menu follows the logo's 21 s time-out. A click ends the
  # credits that follow.
  printf '%s\n' "21500 move 700 480" "22000 down 700 480" "22050 up 700 480" "23000 key Return" "24000 down 400 300" "24050 up 400 300" >events.txt
  "$bin/Velmora" --frames 2000 --fixed-step 50 --dump-dir D --events events.txt >out.txt 2>err.txt || { echo "status $?"; cat err.txt; exit 1; }
  frame=$(sed -n 's/^screenshot D\/last.bmp frame //p' out.txt)
  [ -n "$frame" ] && [ "$frame" -lt 2000 ] || { echo "the script did not end the game:"; cat out.txt; exit 1; }
  echo "ended by the exit box at frame $frame"
  ;;
modal)
  # The frame limit comes while the exit box is up: the box gives way and the game ends cleanly.
  printf '%s\n' "21500 move 700 480" "22000 down 700 480" "22050 up 700 480" >events.txt
  "$bin/Velmora" --frames 470 --fixed-step 50 --dump-dir D --events events.txt >out.txt 2>err.txt || { echo "status $?"; cat err.txt; exit 1; }
  grep -q "screenshot D/last.bmp frame 470" out.txt || { echo "no last frame:"; cat out.txt; exit 1; }
  ;;
second)
  # A first copy holds the install while the second starts.
  "$bin/Velmora" --frames 1000000 --fixed-step 50 --debugoutput >first.txt 2>&1 &
  first=$!
  # The first copy holds the lock by the time it lists the display modes (a debug line).
  for _ in $(seq 300); do grep -q "Driver/mode list" first.txt && break; sleep 0.1; done
  fails_with "another copy"
  kill $first
  wait $first 2>/dev/null
  ;;
sound)
  # The menu starts its music and the click on Exit plays a click (SDL's dummy audio device).
  printf '%s\n' "21500 move 700 480" "22000 down 700 480" "22050 up 700 480" "23000 key Return" "24000 down 400 300" "24050 up 400 300" >events.txt
  "$bin/Velmora" --frames 2000 --fixed-step 50 --events events.txt --debugoutput >out.txt 2>err.txt || { echo "status $?"; tail -20 err.txt; exit 1; }
  for line in "Music MAIN_MENU_FULL.wav" "Click sound"; do
    grep -qx "QUOREL: $line" err.txt || { echo "no \"$line\" in the debug output:"; tail -20 err.txt; exit 1; }
  done
  ;;
nosound)
  # A sound device that cannot start: error 100 once, and the game runs on silent to its end.
  SDL_AUDIODRIVER=none-such "$bin/Velmora" --frames 500 --fixed-step 50 --dump-dir D --debugoutput >out.txt 2>err.txt ||
    { echo "status $?"; tail -20 err.txt; exit 1; }
  [ "$(grep -c "The sound device could not be started" err.txt)" = 1 ] || { echo "error 100 not shown once:"; tail -20 err.txt; exit 1; }
  grep -q "screenshot D/last.bmp frame 500" out.txt || { echo "the game did not run to its end:"; cat out.txt; exit 1; }
  ! grep -q "Music MAIN_MENU_FULL.wav" err.txt || { echo "music without a sound device"; exit 1; }
  ;;
largestep)
  # A step far above the clamp: the frame count still ends the run.
  timeout -k 5 60 "$bin/Velmora" --frames 3 --fixed-step 100000 --dump-dir D >out.txt 2>err.txt || { echo "status $?"; tail -5 err.txt; exit 1; }
  grep -q "screenshot D/last.bmp frame 3" out.txt || { echo "no last frame:"; cat out.txt; exit 1; }
  ;;
sigterm)
  # SIGTERM ends a run with no frame limit within a few seconds, even at a step above the frame period.
  "$bin/Velmora" --fixed-step 3000 >out.txt 2>err.txt &
  game=$!
  for _ in $(seq 300); do grep -q "Driver/mode list" out.txt err.txt && break; sleep 0.1; done
  sleep 1
  kill -TERM $game
  for _ in $(seq 100); do kill -0 $game 2>/dev/null || break; sleep 0.1; done
  if kill -0 $game 2>/dev/null; then kill -KILL $game; echo "still running 10 s after SIGTERM"; exit 1; fi
  wait $game
  echo "ended on SIGTERM with status $?"
  ;;
help)
  # Every option on standard output, in its groups, also where no install is set up; status 0.
  VELMORA_SETTINGS=$dir/none.reg "$bin/Velmora" --help >out.txt 2>err.txt || { echo "status $?"; cat err.txt; exit 1; }
  for line in "^Play" "^Multiplayer:" "^Test and headless runs" "^Mission editor:" "^  -frames N " "^  --mp-do ACTION " \
              "^  -join, -connect ADDRESS " "^  --editor-open FILE " "^  -name, -n, -N NAME "; do
    grep -q -- "$line" out.txt || { echo "the help has no line $line:"; cat out.txt; exit 1; }
  done
  echo "$(grep -c '^  -' out.txt) option lines"
  ;;
badoptions)
  # A value the command line cannot take ends the run with status 2, before anything is written:
  # halvorine.ini stays as it was, no file is left, and the message names the option and shows no
  # raw escape. A clean exit leaves no lock file.
  cp install/halvorine.ini before.ini
  for args in "-name ../../x" "-name $(printf '\033[31mred')" "-join $(printf 'a\033]0;b')" "--port 0" "--port 70000" "--port 31x" \
    "--save-at 5,junk --hash 50" "--frames abc" "--fixed-step 5ms" "--order 1,x" "--events" "--progress-log 101"; do
    # shellcheck disable=SC2086
    "$bin/Velmora" $args --frames 5 --fixed-step 50 >out.txt 2>err.txt
    status=$?
    [ $status = 2 ] || { echo "$args: status $status, wanted 2"; cat err.txt; exit 1; }
    grep -q '^Velmora: ' err.txt || { echo "$args: no message"; exit 1; }
    grep -qF -- "${args%% *}" err.txt || { echo "$args: the message does not name the option: $(cat err.txt)"; exit 1; }
    [ ! -e install/Velmora.lock ] && [ ! -e ./--hash ] || { echo "$args: a file was left"; ls; exit 1; }
    grep -q $'\033' err.txt && { echo "$args: a raw escape byte on standard error"; exit 1; }
    cmp -s before.ini install/halvorine.ini || { echo "$args: halvorine.ini was written"; diff before.ini install/halvorine.ini; exit 1; }
    echo "$(printf %q "$args"): $(cat err.txt)"
  done
  "$bin/Velmora" -name "Ada Brook" --frames 5 --fixed-step 50 >out.txt 2>err.txt || { echo "a good name: status $?"; exit 1; }
  grep -q '^\.PlayerName  "Ada Brook"' install/halvorine.ini || { echo "a good name is not kept"; exit 1; }
  [ ! -e install/Velmora.lock ] || { echo "a clean exit left Velmora.lock"; exit 1; }
  ;;
mpstart)
  # A game started to host shows the multiplayer screen a second after loading, not after the
  # splash's 21 s.
  sed -i 's/^\.AdapterName .*/.AdapterName  "127.0.0.1"/' install/halvorine.ini
  "$bin/Velmora" -host -name Alda --port $((27900 + RANDOM % 100)) --frames 100 --fixed-step 50 --dump-dir D >out.txt 2>err.txt ||
    { echo "status $?"; tail -20 err.txt; exit 1; }
  f=$(shot_frame 11)
  [ -n "$f" ] || { echo "no multiplayer screen within 5 s:"; cat out.txt; exit 1; }
  [ "$f" -le 30 ] || { echo "the multiplayer screen came at frame $f"; exit 1; }
  echo "multiplayer screen at frame $f"
  ;;
quiet)
  # Without debugoutput a run prints nothing on standard error: the menus into Corran, the escape
  # menu's End mission, the debrief, the options; Skerry with a torpedo fired by the crew; the
  # loadout screen.
  click() { printf '%s\n' "$1 move $2 $3" "$(($1 + 50)) down $2 $3" "$(($1 + 100)) up $2 $3"; }
  { click 22000 690 130; click 24000 700 570; click 26000 700 570; echo "40000 key Escape"; click 41000 400 390
    click 42500 490 349; echo "45000 key Return"; click 47000 640 380; echo "49000 key Return"; } >events.txt
  quiet() {
    "$bin/Velmora" --fixed-step 50 "$@" >out.txt 2>err.txt || { echo "status $?"; cat err.txt; exit 1; }
    [ ! -s err.txt ] || { echo "standard error of $*:"; sort err.txt | uniq -c | sort -rn | head -20; exit 1; }
  }
  quiet --frames 1040 --dump-dir D --events events.txt
  for n in 15 07 06; do [ -n "$(shot_frame $n)" ] || { echo "the menus did not reach screen $n"; cat out.txt; exit 1; }; done
  # The sample's own load is the player "Player"'s.
  sed -i 's/^\.PlayerName .*/.PlayerName  "Player"/' install/halvorine.ini
  quiet --mission Skerry.ms --frames 1400 --crew firecontrol,100 --combat-log --select 20,9090,14198,2 --press 21,9090,14103,0 \
    --order 30,563617708,0
  grep -q '^launch ' out.txt || { echo "no torpedo left the boat"; exit 1; }
  quiet --loadout SSX9 --frames 100
  echo "nothing on standard error"
  ;;
optionsbig)
  # At 1024 x 768 the options keep their defaults buttons: "All aids off" (424, 659) and OK turn
  # the game aids off, in a game started at that size and in one switched to it on the 3D tab
  # (the mode list's second row) and back on the game tab.
  click() { printf '%s\n' "$1 move $2 $3" "$(($1 + 50)) down $2 $3" "$(($1 + 100)) up $2 $3"; }
  cp install/halvorine.ini start.ini
  for how in started switched; do
    cp start.ini install/halvorine.ini
    if [ $how = started ]; then
      { click 22000 820 480; click 24000 424 659; click 25000 819 704; } >events.txt
      args=(-modeID 2 --frames 560)
    else
      { click 22000 690 380; click 24000 60 185; click 26000 690 116; click 27000 560 151; click 29000 130 170
        click 30000 424 659; click 31000 819 704; } >events.txt
      args=(--frames 660)
    fi
    "$bin/Velmora" "${args[@]}" --fixed-step 50 --dump-dir D_$how --events events.txt >out.txt 2>err.txt || { echo "$how: status $?"; cat err.txt; exit 1; }
    [ "$(stat -c %s D_$how/last.bmp 2>/dev/null)" = 2359350 ] || { echo "$how: not at 1024 x 768"; exit 1; }
    for key in QuickLaunch ShowAllied ShowTheDead; do
      grep -q "^\.$key  No" install/halvorine.ini || { echo "$how: All aids off did not reach $key"; grep "^\.$key " install/halvorine.ini; exit 1; }
    done
    echo "$how at 1024 x 768: all aids off"
  done
  ;;
mppaced)
  # A game hosting a session, without --draw-all: it keeps its stepped clock to the wall clock, so
  # mppeer, joining by the wall clock, gets in, hears the game's greeting and answers it before
  # the game's 400 frames (20 s) are over; the session ends with them.
  sed -i 's/^\.AdapterName .*/.AdapterName  "127.0.0.1"/' install/halvorine.ini
  port=$((28000 + RANDOM % 2000))
  start=$(date +%s)
  "$bin/Velmora" -host -name Alda --port $port --frames 400 --fixed-step 50 --mp-report --mp-do "wait-players 2" \
    --mp-do "chat ahoy from Alda" >out.txt 2>err.txt &
  game=$!
  for _ in $(seq 40); do
    grep -qE '^mp [0-9]+ window 1244$' out.txt && break
    sleep 0.25
  done
  printf 'wait-players 2\nsleep 1500\nchat hello from Brisk\nwait-lost\nquit\n' >script.txt
  "$bin/mppeer" --join 127.0.0.1 --name Brisk --port $port --seconds 40 --script script.txt >peer.txt 2>/dev/null ||
    { echo "mppeer status $?"; cat peer.txt; grep '^mp ' out.txt; exit 1; }
  wait $game || { echo "the game's status $?"; tail -20 err.txt; exit 1; }
  grep -qE '^mp [0-9]+ chat 2 "hello from Brisk"$' out.txt || { echo "the game did not hear Brisk:"; grep '^mp ' out.txt; exit 1; }
  grep -qxF 'chat 1 "ahoy from Alda"' peer.txt || { echo "mppeer did not hear Alda:"; cat peer.txt; exit 1; }
  grep -E '^mp [0-9]+ chat|^frames ' out.txt
  echo "$(($(date +%s) - start)) s of wall clock for 20 s of frames"
  ;;
crewonce)
  # In Sighting both of the boat's passive arrays hear Brenn and each opens a contact numbered 1:
  # the sonar operator reports her once.
  sed -i 's/^\.PlayerName .*/.PlayerName  "Player"/' install/halvorine.ini
  "$bin/Velmora" --mission Sighting.ms --frames 400 --fixed-step 50 --debugoutput >out.txt 2>err.txt || { echo "status $?"; tail -20 err.txt; exit 1; }
  grep 'Crew report 5: ' err.txt
  [ "$(grep -c 'Crew report 5: New contact bearing 031, designated 1\.' err.txt)" = 1 ] || { echo "not reported once"; exit 1; }
  ;;
nosettings)
  export VELMORA_SETTINGS=$dir/none.reg
  fails_with "no install settings"
  # The install's store with one bad line: the game names the file, the line and the copy it keeps.
  cp settings.reg bad.reg
  printf '"broken"=hex(123456789):00\n' >>bad.reg
  lines=$(wc -l <bad.reg)
  export VELMORA_SETTINGS=$dir/bad.reg
  fails_with "settings file $dir/bad.reg, line $lines: bad hex type; the file is kept as $dir/bad.reg.bad"
  ;;
notext)
  rm install/LexmoorE.cat
  fails_with "LexmoorE.cat"
  ;;
noworld)
  rm install/disc/world/VeltDEM.dem
  fails_with "VeltDEM.dem"
  ;;
nodialog)
  "$bin/archive" extract install/graphics/shared.ndx shared >/dev/null || exit 2
  rm shared/DI_UPRT.bmp
  "$bin/archive" create install/graphics/shared.ndx shared >/dev/null || exit 2
  fails_with "DI_"
  ;;
mission)
  # The development start: straight into the container with the ship-control station.
  "$bin/Velmora" --mission Keldran.ms --frames 60 --fixed-step 50 --dump-dir D --debugoutput >out.txt 2>err.txt ||
    { echo "status $?"; tail -20 err.txt; exit 1; }
  [ "$(stat -c %s D/screen15.bmp 2>/dev/null)" = 1440054 ] || { echo "D/screen15.bmp is missing or not 1,440,054 bytes"; cat out.txt; exit 1; }
  not_flat D/screen15.bmp || { echo "D/screen15.bmp is one flat colour"; exit 1; }
  grep -q "Loaded DLL: Drovask.DLL with Unique ID: 9140" err.txt || { echo "the ship-control station did not load:"; tail -20 err.txt; exit 1; }
  ;;
missionvoice)
  # A course order through the ship-control station: the helm speaks it and its line is posted.
  "$bin/Velmora" --mission Keldran.ms --frames 100 --fixed-step 50 --debugoutput --order 1,7200,45 --order 1,7200,300 \
    >out.txt 2>err.txt || { echo "status $?"; tail -20 err.txt; exit 1; }
  grep -q '^QUOREL: queued voice .*SSX9.sfx\.agg+_HELM_1[12]\.wav$' err.txt || { echo "no helm order queued:"; grep -i "voice\|report" err.txt; exit 1; }
  grep -Eq '^QUOREL: Crew report 1: .*(045|300)' err.txt || { echo "no helm line posted:"; grep -i "voice\|report" err.txt; exit 1; }
  grep -q '^QUOREL: queued voice .*_HELM_10\.wav$' err.txt || { echo "the order is not spoken to its end:"; grep "queued voice" err.txt; exit 1; }
  ;;
nomission)
  fails_with 'the mission "Nothing.ms" did not start' --mission Nothing.ms
  ;;
minimize | minimizewindowed)
  # Ctrl+I at 5 s of the frames' clock, the focus back at 15 s: nothing is drawn and the game
  # clock stands while minimized, so after the 200 minimized frames the mission ends its 600
  # frames at the game time of a 400-frame run that never minimized; the frames after the
  # restore are drawn.
  window=
  [ "$case" = minimizewindowed ] && window=-windowed
  # The window has the focus once shown, as a real one gets it.
  printf '100 focus gained\n5000 keydown Left Ctrl\n5000 key I\n5000 keyup Left Ctrl\n15000 focus gained\n' >ev.txt
  last_report() { awk '$1 ~ /^[0-9.]+$/ {t = $1} END {print t}' "$1"; }
  "$bin/Velmora" $window --mission Keldran.ms --frames 600 --fixed-step 50 --report 1 --dump-dir D --debugoutput \
    --events ev.txt >out.txt 2>err.txt || { echo "status $?"; tail -20 err.txt; exit 1; }
  grep -q "DE-ICONIFY THE GAME" err.txt || { echo "the game was not restored:"; grep -i iconify err.txt; exit 1; }
  "$bin/Velmora" $window --mission Keldran.ms --frames 400 --fixed-step 50 --report 1 >plain.txt 2>/dev/null ||
    { echo "the plain run failed: status $?"; exit 1; }
  a=$(last_report out.txt) b=$(last_report plain.txt)
  echo "game time at the end: $a minimized, $b without"
  [ -n "$a" ] && [ -n "$b" ] && awk -v a="$a" -v b="$b" 'BEGIN {exit !(a - b <= 1 && b - a <= 1)}' ||
    { echo "the game clock ran while minimized"; exit 1; }
  for f in D/screen15.bmp D/last.bmp; do
    not_flat "$f" || { echo "$f is one flat colour"; exit 1; }
  done
  ;;
stepped)
  # The stepped clock: game time is a function of the frames (50 more frames at compression 16 are
  # exactly 40 s more, the lines up to then the same), a run that skips unread frames prints what
  # one that draws them all prints (navigation reports too) and draws at most a quarter of its
  # frames yet writes each new screen, the snapshot and the last frame, and a visit to the escape
  # menu (of whole seconds or not) changes none of the lines but the time reached.
  keldran() {
    local out=$1
    shift
    "$bin/Velmora" --mission Keldran.ms -seed 5 --fixed-step 50 --order 1,1030,0 --order 1,1030,0 --order 1,1030,0 \
      --order 1,1030,0 --order 100,1100,0 --report 10 --nav-report 30 "$@" >"$out" 2>/dev/null || { echo "status $? for $out"; exit 1; }
  }
  end_time() { sed -n 's/^frames [0-9]* drawn [0-9]* time //p' "$1"; }
  keldran short.txt --frames 200 --dump-dir D --snapshot 60,snap
  keldran long.txt --frames 250
  keldran all.txt --frames 200 --dump-dir A --snapshot 60,snap --draw-all
  printf '%s\n' "3000 key Escape" "6000 key Escape" >esc.txt
  keldran paused.txt --frames 200 --events esc.txt
  printf '%s\n' "2150 key Escape" "4450 key Escape" >esc2.txt
  keldran paused2.txt --frames 200 --events esc2.txt
  a=$(end_time short.txt) b=$(end_time long.txt) p=$(end_time paused.txt)
  echo "game time after 200 frames $a, after 250 $b, with the escape menu $p"
  awk -v a="$a" -v b="$b" 'BEGIN {exit !(a != "" && b - a == 40)}' || { echo "50 frames are not 40 s"; exit 1; }
  body() { grep -v '^frames \|^screenshot ' "$1"; }
  cmp -s <(body short.txt) <(body long.txt | head -n "$(body short.txt | wc -l)") || { echo "the longer run differs:"; diff <(body short.txt) <(body long.txt) | head; exit 1; }
  cmp -s <(body short.txt) <(body all.txt) || { echo "drawing every frame changed the lines:"; diff <(body short.txt) <(body all.txt) | head; exit 1; }
  drawn=$(sed -n 's/^frames 200 drawn \([0-9]*\) .*/\1/p' short.txt)
  [ -n "$drawn" ] && [ "$drawn" -le 50 ] || { echo "drew $drawn of 200 frames"; exit 1; }
  grep -q "^frames 200 drawn 200 " all.txt || { echo "--draw-all did not draw every frame:"; tail -1 all.txt; exit 1; }
  grep -q '^nav' short.txt || { echo "no navigation report"; exit 1; }
  for f in D/screen15.bmp D/screen16.bmp D/snap.bmp D/last.bmp; do
    not_flat "$f" || { echo "$f is missing or one flat colour"; exit 1; }
  done
  awk -v a="$a" -v p="$p" 'BEGIN {exit !(p != "" && p < a)}' || { echo "the escape menu did not stop the clock"; exit 1; }
  # Every line, the crews' contact tracks included: the stations' timers wait out a pause.
  for run in paused.txt paused2.txt; do
    n=$(body "$run" | wc -l)
    grep -q '^track ' "$run" || { echo "no contact track in $run"; exit 1; }
    cmp -s <(body "$run") <(body short.txt | head -n "$n") || { echo "pausing changed the lines of $run:"; diff <(body "$run") <(body short.txt) | head; exit 1; }
  done
  ;;
dbkey | dbkeywrong)
  # The tables scrambled: the printed DBKey in halvorine.ini loads them; another key does not.
  key=$("$bin/dbgen" "$source/content/database" install --key Keld9 | sed -n 's/^DBKey //p')
  [ -n "$key" ] || { echo "dbgen printed no DBKey"; exit 1; }
  [ "$case" = dbkeywrong ] && key=$("$bin/dbgen" "$source/content/database" other --key Other7 | sed -n 's/^DBKey //p')
  sed -i "s/^\.DBKey .*/.DBKey  \"$key\"/" install/halvorine.ini
  if [ "$case" = dbkey ]; then
    "$bin/Velmora" --frames 500 --fixed-step 50 --dump-dir D >out.txt 2>err.txt || { echo "status $?"; cat err.txt; exit 1; }
    not_flat D/screen03.bmp || { echo "no main menu"; exit 1; }
    "$bin/Velmora" --mission Keldran.ms --frames 60 --fixed-step 50 --dump-dir M >out.txt 2>err.txt ||
      { echo "Keldran did not start: status $?"; tail -20 err.txt; exit 1; }
    not_flat M/screen15.bmp || { echo "no mission screen"; exit 1; }
  else
    fails_with 'game database error' --mission Keldran.ms
  fi
  ;;
frontend)
  # A player named Tester: Single mission after the logo, OK on the selection (Corran, first by
  # name), Start on the brief; the mission's platforms as simrun places them for the same seed.
  sed -i 's/^\.PlayerName .*/.PlayerName  "Tester"/' install/halvorine.ini
  click() { printf '%s\n' "$1 move $2 $3" "$(($1 + 50)) down $2 $3" "$(($1 + 100)) up $2 $3"; }
  { click 22000 690 130; click 24000 700 570; click 26000 700 570; } >events.txt
  "$bin/Velmora" --seed 5 --frames 900 --fixed-step 50 --dump-dir D --report 10 --events events.txt >out.txt 2>err.txt ||
    { echo "status $?"; tail -20 err.txt; exit 1; }
  previous=0
  for n in 08 18 15; do
    f=D/screen$n.bmp
    [ "$(stat -c %s "$f" 2>/dev/null)" = 1440054 ] || { echo "$f is missing or not 1,440,054 bytes"; cat out.txt; exit 1; }
    not_flat "$f" || { echo "$f is one flat colour"; exit 1; }
    frame=$(shot_frame $n)
    [ "$frame" -gt "$previous" ] || { echo "screen $n came out of order"; exit 1; }
    previous=$frame
  done
  ! cmp -s D/screen08.bmp D/screen18.bmp && ! cmp -s D/screen18.bmp D/screen15.bmp || { echo "two screens are the same picture"; exit 1; }
  # Platform lines (time id record side x y ...) at 10 s of game time against simrun's for the same
  # seed: every platform simrun has is in the game's report, with its record, side and place.
  grep '^10\.0 [0-9]' out.txt | awk '{print $2, $3, $4, $5, $6}' | sort >game.txt
  "$bin/simrun" --mission Corran.ms --root install --seed 5 --seconds 10 --every 10 | grep '^10\.0 [0-9]' | awk '{print $2, $3, $4, $5, $6}' | sort >simrun.txt
  [ -s game.txt ] && [ -s simrun.txt ] || { echo "no report at 10 s"; cat out.txt; exit 1; }
  awk 'NR == FNR { r[$1] = $2 " " $3; x[$1] = $4; y[$1] = $5; next }
       !($1 in r) || r[$1] != $2 " " $3 || (x[$1] - $4) ^ 2 + (y[$1] - $5) ^ 2 > 1 { bad = 1; print "differs from simrun:", $0 } END { exit bad }' game.txt simrun.txt || exit 1
  cat game.txt
  ;;
frontendcampaign)
  # Campaign, Patrol (row 0 of the campaign list), its first mission (row 0 at y 203), OK: the
  # slides of KeldranBrief, each ended by a click, then the text brief whose Start opens Keldran.
  sed -i 's/^\.PlayerName .*/.PlayerName  "Tester"/' install/halvorine.ini
  click() { printf '%s\n' "$1 move $2 $3" "$(($1 + 50)) down $2 $3" "$(($1 + 100)) up $2 $3"; }
  { click 22000 690 180; click 24000 300 95; click 25000 300 210; click 26000 700 570
    click 28000 400 300; click 30000 400 300; click 32000 400 300; click 34000 700 570; } >events.txt
  "$bin/Velmora" --seed 5 --frames 800 --fixed-step 50 --dump-dir D --events events.txt >out.txt 2>err.txt ||
    { echo "status $?"; tail -20 err.txt; exit 1; }
  previous=0
  for n in 08 19 18 15; do
    f=D/screen$n.bmp
    not_flat "$f" 2>/dev/null || { echo "no screen $n:"; cat out.txt; exit 1; }
    frame=$(shot_frame $n)
    [ "$frame" -gt "$previous" ] || { echo "screen $n came out of order"; exit 1; }
    previous=$frame
  done
  ;;
campaignend)
  # The campaign's first mission as frontendcampaign starts it, then Escape, End mission and OK: the
  # debrief carries the campaign's lines and no score, and the log book's campaign tab (the one it
  # opens on) lists the result.
  sed -i 's/^\.PlayerName .*/.PlayerName  "Tester"/' install/halvorine.ini
  rm -f install/debrief.txt
  click() { printf '%s\n' "$1 move $2 $3" "$(($1 + 50)) down $2 $3" "$(($1 + 100)) up $2 $3"; }
  { click 22000 690 180; click 24000 300 95; click 25000 300 210; click 26000 700 570
    click 28000 400 300; click 30000 400 300; click 32000 400 300; click 34000 700 570
    echo "40000 key Escape"; click 41000 400 390; click 42500 490 349; echo "45000 key Return"
    click 46500 580 330; } >events.txt
  "$bin/Velmora" --seed 5 --frames 1000 --fixed-step 50 --dump-dir D --events events.txt >out.txt 2>err.txt ||
    { echo "status $?"; tail -20 err.txt; exit 1; }
  for n in 15 07 04; do not_flat D/screen$n.bmp 2>/dev/null || { echo "no screen $n:"; cat out.txt; exit 1; }; done
  grep -q '^.*Campaign:,' install/debrief.txt 2>/dev/null || { echo "no campaign line in the debrief"; cat install/debrief.txt; exit 1; }
  grep -q 'Mission:,1 of [1-9]' install/debrief.txt || { echo "no campaign mission line"; cat install/debrief.txt; exit 1; }
  ! grep -q 'Score' install/debrief.txt || { echo "a campaign mission shows a score"; cat install/debrief.txt; exit 1; }
  [ "$(green_pixels D/last.bmp)" -gt 20 ] || { echo "the campaign tab shows no result"; exit 1; }
  ;;
logbook | reference)
  # The log book at (580, 330) or the reference book at (595, 430) from the menu, then Escape back.
  sed -i 's/^\.PlayerName .*/.PlayerName  "Tester"/' install/halvorine.ini
  if [ $case = logbook ]; then at="580 330" n=04; else at="595 430" n=22; fi
  printf '%s\n' "21500 move $at" "22000 down $at" "22050 up $at" "24000 key Escape" >events.txt
  "$bin/Velmora" --frames 600 --fixed-step 50 --dump-dir D --events events.txt >out.txt 2>err.txt || { echo "status $?"; tail -20 err.txt; exit 1; }
  for f in D/screen03.bmp D/screen$n.bmp; do
    [ "$(stat -c %s "$f" 2>/dev/null)" = 1440054 ] || { echo "$f is missing or not 1,440,054 bytes"; cat out.txt; exit 1; }
    not_flat "$f" || { echo "$f is one flat colour"; exit 1; }
  done
  ! cmp -s D/screen03.bmp D/screen$n.bmp || { echo "screen $n is the menu's picture"; exit 1; }
  # Outside its text and buttons the log book shows its own background ("LOG3.bmp" of the archive
  # it asks for as "LogBook"), not the menu's picture through it.
  if [ $case = logbook ]; then
    printf '%s\n' "400 67" "100 67" "85 400" >probes.txt
    paste -d, <(pixels D/screen04.bmp <probes.txt) <(pixels D/screen03.bmp <probes.txt) |
      awk -F, '$1 == $2 { split($1, at, " "); print "no log book background at " at[1] " " at[2]; exit 1 }' || exit 1
  fi
  # Escape led back to the menu: the last frame is the menu's.
  cmp -s D/screen03.bmp D/last.bmp || [ "$(echo 400 300 | pixels D/last.bmp)" = "$(echo 400 300 | pixels D/screen03.bmp)" ] ||
    { echo "Escape did not lead back to the menu"; exit 1; }
  echo "screen $n at frame $(shot_frame $n)"
  ;;
escapeend)
  # Keldran, Escape, End mission (400, 390) and OK (490, 349): the debrief names the mission and its goals;
  # Enter leads to the menu, whose log book lists the result on the single-mission tab (90, 190).
  sed -i 's/^\.PlayerName .*/.PlayerName  "Tester"/' install/halvorine.ini
  rm -f install/debrief.txt
  click() { printf '%s\n' "$1 move $2 $3" "$(($1 + 50)) down $2 $3" "$(($1 + 100)) up $2 $3"; }
  { echo "5000 key Escape"; click 6000 400 390; click 7500 490 349; echo "10000 key Return"
    click 11500 580 330; click 13500 90 190; } >events.txt
  "$bin/Velmora" --mission Keldran.ms --frames 320 --fixed-step 50 --dump-dir D --events events.txt >out.txt 2>err.txt ||
    { echo "status $?"; tail -20 err.txt; exit 1; }
  previous=0
  for n in 15 07 03 04; do
    not_flat D/screen$n.bmp 2>/dev/null || { echo "no screen $n:"; cat out.txt; exit 1; }
    frame=$(shot_frame $n)
    [ "$frame" -gt "$previous" ] || { echo "screen $n came out of order"; cat out.txt; exit 1; }
    previous=$frame
  done
  grep -q "Keldran Shadow" install/debrief.txt 2>/dev/null || { echo "the debrief does not name the mission"; cat install/debrief.txt; exit 1; }
  grep -q ',Tester,' install/debrief.txt || { echo "the debrief does not name the player"; cat install/debrief.txt; exit 1; }
  [ "$(grep -c ',Achieved,\|,Failed,' install/debrief.txt)" = 3 ] || { echo "not one line per goal"; cat install/debrief.txt; exit 1; }
  grep -aq "Keldran Shadow" install/Tester.log || { echo "the record holds no Keldran result"; exit 1; }
  # The result's link is the only green writing in the record's box.
  [ "$(green_pixels D/screen04.bmp)" = 0 ] || { echo "green writing on the campaign tab"; exit 1; }
  [ "$(green_pixels D/last.bmp)" -gt 20 ] || { echo "the single-mission tab shows no result"; exit 1; }
  cp D/last.bmp single.bmp
  # From the menu again (the logo clicked away): the result's link (210, 168) shows its goals;
  # scrolled to the end, the back link (220, 483) returns to the same tab.
  for back in no yes; do
    rm -rf D
    { click 1000 400 300; click 3000 580 330; click 5000 90 190; click 7000 210 168; } >events.txt
    frames=180
    if [ $back = yes ]; then
      for i in $(seq 0 11); do click $((8000 + i * 200)) 739 509; done >>events.txt
      click 11000 220 483 >>events.txt
      frames=260
    fi
    "$bin/Velmora" --frames $frames --fixed-step 50 --dump-dir D --events events.txt >out.txt 2>err.txt ||
      { echo "status $?"; tail -20 err.txt; exit 1; }
    if [ $back = no ]; then
      ! cmp -s D/last.bmp single.bmp || { echo "the link did not open the mission's result"; exit 1; }
      [ "$(green_pixels D/last.bmp)" -gt "$(green_pixels single.bmp)" ] || { echo "no goal headings in the mission's result"; exit 1; }
    else
      cmp -s D/last.bmp single.bmp || { echo "the back link did not return to the tab"; exit 1; }
    fi
  done
  ;;
escapereference)
  # Keldran, Escape, Reference (400, 270): the book over the paused mission; Escape returns to the
  # container, whose mission runs on.
  click() { printf '%s\n' "$1 move $2 $3" "$(($1 + 50)) down $2 $3" "$(($1 + 100)) up $2 $3"; }
  { echo "5000 key Escape"; click 6000 400 270; echo "9000 key Escape"; } >events.txt
  "$bin/Velmora" --mission Keldran.ms --frames 300 --fixed-step 50 --dump-dir D --report 1 --events events.txt >out.txt 2>err.txt ||
    { echo "status $?"; tail -20 err.txt; exit 1; }
  a=$(shot_frame 15) b=$(shot_frame 22)
  [ -n "$a" ] && [ -n "$b" ] && [ "$b" -gt "$a" ] || { echo "no reference book after the mission's screen:"; grep screenshot out.txt; exit 1; }
  not_flat D/screen22.bmp || { echo "the reference book is one flat colour"; exit 1; }
  # The last frame is the container's: its task bar, not the book's page.
  ! cmp -s D/last.bmp D/screen22.bmp || { echo "the book stayed"; exit 1; }
  "$bin/Velmora" --mission Keldran.ms --frames 300 --fixed-step 50 --dump-dir P >plain.txt 2>/dev/null || { echo "the plain run failed"; exit 1; }
  printf '%s\n' "5 555" "790 555" "530 580" >probes.txt
  paste -d, <(pixels D/last.bmp <probes.txt) <(pixels P/last.bmp <probes.txt) |
    awk -F, '$1 != $2 { split($1, at, " "); print "the last frame is not the container\047s at " at[1] " " at[2]; exit 1 }' || exit 1
  # Game time from the report lines: before the book and at the end.
  before=$(awk '/^screenshot D\/screen22/ {print t; exit} $1 ~ /^[0-9.]+$/ {t = $1}' out.txt)
  end=$(awk '$1 ~ /^[0-9.]+$/ {t = $1} END {print t}' out.txt)
  echo "game time $before s when the book opened, $end s at the end"
  awk -v a="$before" -v b="$end" 'BEGIN {exit !(b > a + 1)}' || { echo "the mission did not run on after the book"; exit 1; }
  ;;
credits | creditsclick | creditskey)
  # Exit (705, 480) and OK: the credits roll for 95 s of game time and the program ends by itself;
  # a click ends it at once; a key other than Space or Enter leaves it rolling.
  events=("21500 move 705 480" "22000 down 705 480" "22050 up 705 480" "23000 key Return")
  [ $case = creditsclick ] && events+=("40000 down 400 300" "40050 up 400 300")
  [ $case = creditskey ] && events+=("40000 key A" "41000 key Escape" "42000 key Left")
  printf '%s\n' "${events[@]}" >events.txt
  "$bin/Velmora" --frames 4000 --fixed-step 50 --dump-dir D --events events.txt >out.txt 2>err.txt || { echo "status $?"; tail -20 err.txt; exit 1; }
  f=D/screen23.bmp
  [ "$(stat -c %s "$f" 2>/dev/null)" = 1440054 ] || { echo "$f is missing or not 1,440,054 bytes"; cat out.txt; exit 1; }
  not_flat "$f" || { echo "$f is one flat colour"; exit 1; }
  start=$(shot_frame 23) end=$(sed -n 's/^screenshot D\/last.bmp frame //p' out.txt)
  [ -n "$start" ] && [ -n "$end" ] && [ "$end" -lt 4000 ] || { echo "the credits did not end the program:"; cat out.txt; exit 1; }
  ms=$(((end - start) * 50))
  if [ $case = creditsclick ]; then
    [ $ms -le 20000 ] || { echo "the click did not end the roll ($ms ms)"; exit 1; }
  else
    [ $ms -ge 93500 ] && [ $ms -le 96500 ] || { echo "the roll ended $ms ms after it began"; exit 1; }
  fi
  echo "credits from frame $start, the program ended $ms ms later"
  ;;
*)
  echo "unknown case $case"
  exit 2
  ;;
esac
